#pragma once

#include <cmath>
#include <cstdint>

#include "Errors.h"
#include "Extended.h"

namespace earsight {

// Pi at extended precision (the extended value nearest to it).
inline constexpr Ext kPiExt = ExtConstant(0xc90fdaa22168c235, -62);

// The bounds of the 64-bit integers, -2^63 and 2^63.
inline constexpr Ext kInt64Limit = ExtConstant(1, 63);

// Integer from a real by truncation toward zero. A non-finite value, or one beyond
// the 64-bit range, is an invalid operation.
inline int64_t TruncChecked(Ext value) {
  if (!IsFinite(value) || value >= kInt64Limit || value < -kInt64Limit) throw FloatError(FloatError::Kind::Invalid);
  return IntegralToInt64(Trunc(value));
}

// Integer from a real by rounding to nearest, ties to even (the default rounding
// mode); same error rules as TruncChecked.
inline int64_t RoundEvenChecked(Ext value) {
  if (!IsFinite(value) || value >= kInt64Limit || value < -kInt64Limit) throw FloatError(FloatError::Kind::Invalid);
  return IntegralToInt64(RoundEven(value));
}

// a / b with the error rules of the program: 0/0 (or a non-finite quotient from
// finite operands that is not an overflow) is invalid, x/0 a division by zero.
inline Ext DivideChecked(Ext a, Ext b) {
  if (b == 0) {
    if (a == 0 || IsNaN(a)) throw FloatError(FloatError::Kind::Invalid);
    throw FloatError(FloatError::Kind::DivisionByZero);
  }
  return a / b;
}

// Stores an extended value as a double, raising overflow when it does not fit.
inline double StoreDouble(Ext value) {
  const double stored = static_cast<double>(value);
  if (std::isinf(stored) && IsFinite(value)) throw FloatError(FloatError::Kind::Overflow);
  if (std::isnan(stored)) throw FloatError(FloatError::Kind::Invalid);
  return stored;
}

template <typename T>
T ClampTo(int64_t value, T low, T high) {
  return static_cast<T>(value < low ? low : (value > high ? high : value));
}

}  // namespace earsight
