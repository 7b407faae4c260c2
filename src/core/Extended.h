#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "PortableExtended.h"

namespace earsight {

// The sine and cosine of a portable extended value, rounded to nearest from
// about 120 exact bits. For magnitudes of 2^63 and more they give a NaN.
PortableExtended Sin(PortableExtended x);
PortableExtended Cos(PortableExtended x);

inline constexpr bool IsFinite(PortableExtended x) { return x.IsFinite(); }
inline constexpr bool IsNaN(PortableExtended x) { return x.IsNaN(); }
inline constexpr bool IsInf(PortableExtended x) { return x.IsInf(); }
inline constexpr PortableExtended Abs(PortableExtended x) { return x.Abs(); }
inline constexpr PortableExtended Sqrt(PortableExtended x) { return PortableExtended::Sqrt(x); }
inline constexpr PortableExtended Trunc(PortableExtended x) { return PortableExtended::Trunc(x); }
inline constexpr PortableExtended RoundEven(PortableExtended x) { return PortableExtended::RoundEven(x); }
inline constexpr PortableExtended Ceil(PortableExtended x) {
  const PortableExtended whole = Trunc(x);
  return whole < x ? whole + 1 : whole;
}
inline constexpr int64_t IntegralToInt64(PortableExtended x) { return x.IntegralToInt64(); }

#if LDBL_MANT_DIG == 64
// The native x87 format, for builds where it is the processor's own.
inline bool IsFinite(long double x) { return std::isfinite(x); }
inline bool IsNaN(long double x) { return std::isnan(x); }
inline bool IsInf(long double x) { return std::isinf(x); }
inline long double Abs(long double x) { return std::fabs(x); }
inline long double Sqrt(long double x) { return std::sqrt(x); }
inline long double Trunc(long double x) { return std::trunc(x); }
inline long double Ceil(long double x) { return std::ceil(x); }
// Under the default rounding mode rint rounds ties to even, without
// nearbyint's saving of the floating-point environment.
inline long double RoundEven(long double x) { return std::rint(x); }
inline int64_t IntegralToInt64(long double x) { return static_cast<int64_t>(x); }
inline long double Sin(long double x) { return std::sin(x); }
inline long double Cos(long double x) { return std::cos(x); }
#endif

// The extended type the program computes in: the processor's long double where
// that is the x87 format, the portable twin elsewhere or when the build asks
// for it, so that every machine gives the same bits.
#if LDBL_MANT_DIG == 64 && !defined(EARSIGHT_PORTABLE_EXTENDED)
using Ext = long double;
#else
using Ext = PortableExtended;
#endif

// significand * 2^exponent2 as an Ext, exactly when it has 64 significant bits
// or fewer: how the program writes its extended constants.
constexpr Ext ExtConstant(uint64_t significand, int exponent2) {
#if LDBL_MANT_DIG == 64 && !defined(EARSIGHT_PORTABLE_EXTENDED)
  Ext value = static_cast<Ext>(significand);
  for (; exponent2 > 0; --exponent2) value *= 2;
  for (; exponent2 < 0; ++exponent2) value /= 2;
  return value;
#else
  return PortableExtended::FromParts(false, exponent2, significand);
#endif
}

}  // namespace earsight
