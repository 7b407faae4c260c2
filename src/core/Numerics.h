#pragma once

#include <cmath>
#include <cstdint>

#include "Errors.h"

namespace earsight {

// Pi at extended precision (the long double nearest to it).
inline constexpr long double kPiExt = 3.14159265358979323846264338327950288L;

// Integer from a real by truncation toward zero. A non-finite value, or one beyond
// the 64-bit range, is an invalid operation.
inline int64_t TruncChecked(long double value) {
  if (!std::isfinite(value) || value >= 9223372036854775808.0L || value < -9223372036854775808.0L)
    throw FloatError(FloatError::Kind::Invalid);
  return static_cast<int64_t>(std::trunc(value));
}

// Integer from a real by rounding to nearest, ties to even (the default rounding
// mode); same error rules as TruncChecked.
inline int64_t RoundEvenChecked(long double value) {
  if (!std::isfinite(value) || value >= 9223372036854775808.0L || value < -9223372036854775808.0L)
    throw FloatError(FloatError::Kind::Invalid);
  return static_cast<int64_t>(std::nearbyint(value));
}

// a / b with the error rules of the program: 0/0 (or a non-finite quotient from
// finite operands that is not an overflow) is invalid, x/0 a division by zero.
inline long double DivideChecked(long double a, long double b) {
  if (b == 0) {
    if (a == 0 || std::isnan(a)) throw FloatError(FloatError::Kind::Invalid);
    throw FloatError(FloatError::Kind::DivisionByZero);
  }
  return a / b;
}

// Stores an extended value as a double, raising overflow when it does not fit.
inline double StoreDouble(long double value) {
  const double stored = static_cast<double>(value);
  if (std::isinf(stored) && std::isfinite(value)) throw FloatError(FloatError::Kind::Overflow);
  if (std::isnan(stored)) throw FloatError(FloatError::Kind::Invalid);
  return stored;
}

template <typename T>
T ClampTo(int64_t value, T low, T high) {
  return static_cast<T>(value < low ? low : (value > high ? high : value));
}

}  // namespace earsight
