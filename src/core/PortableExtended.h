#pragma once

#include <bit>
#include <cfloat>
#include <compare>
#include <concepts>
#include <cstdint>
#include <cstring>

namespace earsight {

// The x87 80-bit extended format computed in integers: sign, 15-bit biased
// exponent and a 64-bit significand with an explicit integer bit, every result
// rounded to nearest with ties to even. Where long double is not that format
// (arm64 has IEEE quad), this gives the same bits as an x86-64 build, special
// values included: 0/0, inf - inf and the square root of a negative number give
// the x87's default NaN, x/0 an infinity, a result beyond the range an
// infinity, and one below it a denormal or zero.
class PortableExtended {
 public:
  static constexpr int kBias = 16383;
  static constexpr uint16_t kMaxExponent = 0x7fff;
  static constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
  static constexpr uint64_t kQuietBit = uint64_t{1} << 62;

  constexpr PortableExtended() = default;
  constexpr PortableExtended(double value) : PortableExtended(FromDouble(value)) {}
  template <std::integral I>
  constexpr PortableExtended(I value) : PortableExtended(FromInteger(value)) {}
#if LDBL_MANT_DIG == 64
  // The same format: the bits are taken as they are, and given back so.
  PortableExtended(long double value) {
    std::memcpy(&significand_, &value, sizeof significand_);
    std::memcpy(&signExponent_, reinterpret_cast<const char*>(&value) + sizeof significand_, sizeof signExponent_);
  }
  explicit operator long double() const {
    long double value = 0;
    std::memcpy(&value, &significand_, sizeof significand_);
    std::memcpy(reinterpret_cast<char*>(&value) + sizeof significand_, &signExponent_, sizeof signExponent_);
    return value;
  }
#else
  // Another format would be rounded on the way in through double: refused.
  PortableExtended(long double value) = delete;
#endif

  // The value significand * 2^exponent2; exact when it fits the format.
  static constexpr PortableExtended FromParts(bool negative, int64_t exponent2, uint64_t significand) {
    if (significand == 0) return FromBits(negative, 0, 0);
    const int shift = std::countl_zero(significand);
    return RoundPack(negative, exponent2 + 63 - shift + kBias, static_cast<Wide>(significand << shift) << 64, false);
  }
  static constexpr PortableExtended FromBits(bool negative, uint16_t exponent, uint64_t significand) {
    PortableExtended e;
    e.signExponent_ = static_cast<uint16_t>((negative ? 0x8000 : 0) | (exponent & kMaxExponent));
    e.significand_ = significand;
    return e;
  }
  // The x87's default NaN ("real indefinite"), the result of an invalid operation.
  static constexpr PortableExtended DefaultNaN() { return FromBits(true, kMaxExponent, kIntegerBit | kQuietBit); }
  static constexpr PortableExtended Infinity(bool negative) { return FromBits(negative, kMaxExponent, kIntegerBit); }

  constexpr bool Negative() const { return (signExponent_ & 0x8000) != 0; }
  constexpr uint16_t Exponent() const { return signExponent_ & kMaxExponent; }
  constexpr uint64_t Significand() const { return significand_; }
  constexpr uint16_t SignExponent() const { return signExponent_; }

  constexpr bool IsNaN() const { return Exponent() == kMaxExponent && (significand_ << 1) != 0; }
  constexpr bool IsInf() const { return Exponent() == kMaxExponent && (significand_ << 1) == 0; }
  constexpr bool IsFinite() const { return Exponent() != kMaxExponent; }
  constexpr bool IsZero() const { return Exponent() == 0 && significand_ == 0; }

  explicit constexpr operator double() const { return ToDouble(); }
  explicit constexpr operator float() const { return static_cast<float>(ToDouble()); }

  constexpr PortableExtended operator-() const { return FromBits(!Negative(), Exponent(), significand_); }
  constexpr PortableExtended Abs() const { return FromBits(false, Exponent(), significand_); }

  friend constexpr PortableExtended operator+(PortableExtended a, PortableExtended b) { return Add(a, b, false); }
  friend constexpr PortableExtended operator-(PortableExtended a, PortableExtended b) { return Add(a, b, true); }
  friend constexpr PortableExtended operator*(PortableExtended a, PortableExtended b) { return Multiply(a, b); }
  friend constexpr PortableExtended operator/(PortableExtended a, PortableExtended b) { return Divide(a, b); }
  constexpr PortableExtended& operator+=(PortableExtended b) { return *this = *this + b; }
  constexpr PortableExtended& operator-=(PortableExtended b) { return *this = *this - b; }
  constexpr PortableExtended& operator*=(PortableExtended b) { return *this = *this * b; }
  constexpr PortableExtended& operator/=(PortableExtended b) { return *this = *this / b; }

  friend constexpr bool operator==(PortableExtended a, PortableExtended b) {
    return Compare(a, b) == std::partial_ordering::equivalent;
  }
  friend constexpr std::partial_ordering operator<=>(PortableExtended a, PortableExtended b) { return Compare(a, b); }

  static constexpr PortableExtended Sqrt(PortableExtended a);
  // The integer toward zero, and the nearest integer with ties to even, as values.
  static constexpr PortableExtended Trunc(PortableExtended a) { return ToIntegral(a, false); }
  static constexpr PortableExtended RoundEven(PortableExtended a) { return ToIntegral(a, true); }
  // An integral value below 2^63 in magnitude as an integer.
  constexpr int64_t IntegralToInt64() const;

 private:
  using Wide = unsigned __int128;

  // A finite nonzero value as significand * 2^(exponent - kBias - 63), the
  // significand normalised to its top bit (denormals get an exponent below 1).
  struct Unpacked {
    bool negative;
    int64_t exponent;
    uint64_t significand;
  };

  static constexpr Unpacked Unpack(PortableExtended a) {
    int64_t exponent = a.Exponent();
    uint64_t significand = a.significand_;
    if (exponent == 0) exponent = 1;  // denormals share the smallest normal's scale
    const int shift = std::countl_zero(significand);
    return {a.Negative(), exponent - shift, significand << shift};
  }

  template <std::integral I>
  static constexpr PortableExtended FromInteger(I value) {
    if constexpr (std::is_signed_v<I>) {
      const bool negative = value < 0;
      const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
      return FromParts(negative, 0, magnitude);
    } else {
      return FromParts(false, 0, static_cast<uint64_t>(value));
    }
  }

  static constexpr PortableExtended FromDouble(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (exponent == 0x7ff) {
      // A signalling NaN is quietened on loading, as the x87 does.
      if (fraction != 0) return FromBits(negative, kMaxExponent, kIntegerBit | kQuietBit | (fraction << 11));
      return Infinity(negative);
    }
    if (exponent == 0) return FromParts(negative, -1074, fraction);
    return FromBits(negative, static_cast<uint16_t>(exponent - 1023 + kBias), kIntegerBit | (fraction << 11));
  }

  constexpr double ToDouble() const {
    const uint64_t sign = Negative() ? uint64_t{1} << 63 : 0;
    if (Exponent() == kMaxExponent) {
      if (!IsNaN()) return std::bit_cast<double>(sign | (uint64_t{0x7ff} << 52));
      return std::bit_cast<double>(sign | (uint64_t{0x7ff} << 52) | (uint64_t{1} << 51) |
                                   ((significand_ & ~kIntegerBit) >> 11));
    }
    if (significand_ == 0) return std::bit_cast<double>(sign);
    const Unpacked u = Unpack(*this);
    int64_t exponent = u.exponent - kBias + 1023;  // biased double exponent of the leading bit
    int shift = 11;
    if (exponent < 1) {
      const int64_t extra = 1 - exponent;
      if (extra > 53) return std::bit_cast<double>(sign);  // below half the smallest denormal
      if (extra == 53) {
        // Between a half and one smallest denormal: above the half it rounds up.
        return std::bit_cast<double>(sign | (u.significand > kIntegerBit ? 1 : 0));
      }
      shift += static_cast<int>(extra);
      exponent = 0;
    }
    uint64_t kept = u.significand >> shift;
    const uint64_t rest = u.significand & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
    // A carry into bit 53 (or, for a denormal, bit 52) moves the exponent up by one.
    if (exponent == 0) {
      if ((kept >> 52) != 0) exponent = 1;
    } else if ((kept >> 53) != 0) {
      kept >>= 1;
      ++exponent;
    }
    if (exponent >= 0x7ff) return std::bit_cast<double>(sign | (uint64_t{0x7ff} << 52));
    return std::bit_cast<double>(sign | (static_cast<uint64_t>(exponent) << 52) | (kept & ((uint64_t{1} << 52) - 1)));
  }

  // Rounds m / 2^127 * 2^(exponent - kBias), m with its top bit set, to the
  // format; sticky says there were nonzero bits below m.
  static constexpr PortableExtended RoundPack(bool negative, int64_t exponent, Wide m, bool sticky) {
    if (exponent >= kMaxExponent) return Infinity(negative);
    if (exponent <= 0) {
      const int64_t shift = 1 - exponent;
      if (shift >= 128) {
        sticky = sticky || m != 0;
        m = 0;
      } else {
        sticky = sticky || (m << (128 - shift)) != 0;
        m >>= shift;
      }
      exponent = 0;
    }
    uint64_t kept = static_cast<uint64_t>(m >> 64);
    const uint64_t rest = static_cast<uint64_t>(m);
    const uint64_t half = kIntegerBit;
    if (rest > half || (rest == half && (sticky || (kept & 1) != 0))) {
      ++kept;
      if (kept == 0) {
        kept = kIntegerBit;
        ++exponent;
        if (exponent >= kMaxExponent) return Infinity(negative);
      } else if (exponent == 0 && (kept & kIntegerBit) != 0) {
        exponent = 1;
      }
    }
    return FromBits(negative, static_cast<uint16_t>(exponent), kept);
  }

  // Normalises a nonzero m worth m * 2^(exponent - kBias - 126) and rounds it.
  static constexpr PortableExtended NormaliseRound(bool negative, int64_t exponent, Wide m, bool sticky) {
    const uint64_t high = static_cast<uint64_t>(m >> 64);
    const int zeros = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<uint64_t>(m));
    return RoundPack(negative, exponent + 1 - zeros, m << zeros, sticky);
  }

  // The NaN that an operation with a NaN operand gives: the x87 returns the
  // operand NaN, quietened; of two NaNs the one with the larger significand.
  static constexpr PortableExtended PropagateNaN(PortableExtended a, PortableExtended b) {
    PortableExtended chosen = a;
    if (a.IsNaN() && b.IsNaN()) {
      // A quiet NaN wins over a signalling one, else the larger significand.
      const bool quietA = (a.significand_ & kQuietBit) != 0, quietB = (b.significand_ & kQuietBit) != 0;
      if (quietA != quietB) {
        if (quietB) chosen = b;
      } else if (b.significand_ > a.significand_) {
        chosen = b;
      }
    } else if (!a.IsNaN()) {
      chosen = b;
    }
    return FromBits(chosen.Negative(), kMaxExponent, chosen.significand_ | kQuietBit);
  }

  static constexpr PortableExtended Add(PortableExtended a, PortableExtended b, bool subtract) {
    if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
    const bool negativeB = b.Negative() != subtract;
    if (a.IsInf() || b.IsInf()) {
      if (a.IsInf() && b.IsInf()) return a.Negative() == negativeB ? a : DefaultNaN();
      return a.IsInf() ? a : Infinity(negativeB);
    }
    if (b.IsZero()) {
      if (a.IsZero()) return FromBits(a.Negative() && negativeB, 0, 0);
      return a;
    }
    if (a.IsZero()) return FromBits(negativeB, b.Exponent(), b.significand_);
    Unpacked x = Unpack(a), y = Unpack(b);
    y.negative = negativeB;
    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
      const Unpacked t = x;
      x = y;
      y = t;
    }
    // 62 bits below each significand: what is shifted beyond them is only
    // remembered as one sticky bit, which is enough to round correctly.
    const Wide big = static_cast<Wide>(x.significand) << 62;
    Wide small = static_cast<Wide>(y.significand) << 62;
    const int64_t distance = x.exponent - y.exponent;
    if (distance >= 126) {
      small = 1;
    } else if (distance > 0) {
      const bool lost = (small << (128 - distance)) != 0;
      small = (small >> distance) | (lost ? 1 : 0);
    }
    if (x.negative == y.negative) return NormaliseRound(x.negative, x.exponent - 62 + 63, big + small, false);
    const Wide difference = big - small;
    if (difference == 0) return FromBits(false, 0, 0);
    return NormaliseRound(x.negative, x.exponent - 62 + 63, difference, false);
  }

  static constexpr PortableExtended Multiply(PortableExtended a, PortableExtended b) {
    if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
    const bool negative = a.Negative() != b.Negative();
    if (a.IsInf() || b.IsInf()) {
      if (a.IsZero() || b.IsZero()) return DefaultNaN();
      return Infinity(negative);
    }
    if (a.IsZero() || b.IsZero()) return FromBits(negative, 0, 0);
    const Unpacked x = Unpack(a), y = Unpack(b);
    const Wide product = static_cast<Wide>(x.significand) * y.significand;
    return NormaliseRound(negative, x.exponent + y.exponent - kBias, product, false);
  }

  static constexpr PortableExtended Divide(PortableExtended a, PortableExtended b) {
    if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
    const bool negative = a.Negative() != b.Negative();
    if (a.IsInf()) return b.IsInf() ? DefaultNaN() : Infinity(negative);
    if (b.IsInf()) return FromBits(negative, 0, 0);
    if (b.IsZero()) return a.IsZero() ? DefaultNaN() : Infinity(negative);
    if (a.IsZero()) return FromBits(negative, 0, 0);
    const Unpacked x = Unpack(a), y = Unpack(b);
    // Two steps of long division by the 64-bit divisor give 128 bits of the
    // quotient's 129; the remainder of the second says whether more follow.
    uint64_t high = x.significand;
    uint64_t top = 0;
    if (high >= y.significand) {
      high -= y.significand;
      top = 1;
    }
    uint64_t remainder = 0;
    const uint64_t first = DivideWide(high, 0, y.significand, remainder);
    const uint64_t second = DivideWide(remainder, 0, y.significand, remainder);
    // quotient = top:first:second / 2^128 * 2^64, kept as 127 bits and a sticky bit
    const Wide q = (static_cast<Wide>(top) << 126) | (static_cast<Wide>(first) << 62) | (second >> 2);
    const bool sticky = (second & 3) != 0 || remainder != 0;
    return NormaliseRound(negative, x.exponent - y.exponent + kBias, q, sticky);
  }

  // (high:low) / divisor for high < divisor: the 64-bit quotient and remainder.
  static constexpr uint64_t DivideWide(uint64_t high, uint64_t low, uint64_t divisor, uint64_t& remainder) {
#if defined(__x86_64__)
    if (!std::is_constant_evaluated()) {
      uint64_t quotient;
      __asm__("divq %[d]" : "=a"(quotient), "=d"(remainder) : [d] "r"(divisor), "a"(low), "d"(high));
      return quotient;
    }
#endif
    const Wide dividend = (static_cast<Wide>(high) << 64) | low;
    remainder = static_cast<uint64_t>(dividend % divisor);
    return static_cast<uint64_t>(dividend / divisor);
  }

  static constexpr std::partial_ordering Compare(PortableExtended a, PortableExtended b) {
    if (a.IsNaN() || b.IsNaN()) return std::partial_ordering::unordered;
    if (a.IsZero() && b.IsZero()) return std::partial_ordering::equivalent;
    if (a.Negative() != b.Negative()) return a.Negative() ? std::partial_ordering::less : std::partial_ordering::greater;
    // The packed exponent and significand order the magnitudes, denormals included.
    const auto magnitude = [](PortableExtended e) { return (static_cast<Wide>(e.Exponent()) << 64) | e.significand_; };
    const Wide ma = magnitude(a), mb = magnitude(b);
    if (ma == mb) return std::partial_ordering::equivalent;
    const bool smaller = ma < mb;
    return smaller != a.Negative() ? std::partial_ordering::less : std::partial_ordering::greater;
  }

  static constexpr PortableExtended ToIntegral(PortableExtended a, bool nearest);

  uint64_t significand_ = 0;
  uint16_t signExponent_ = 0;
};

constexpr PortableExtended PortableExtended::Sqrt(PortableExtended a) {
  if (a.IsNaN()) return PropagateNaN(a, a);
  if (a.IsZero()) return a;
  if (a.Negative()) return DefaultNaN();
  if (a.IsInf()) return a;
  const Unpacked x = Unpack(a);
  // value = significand * 2^e; an even power of two leaves the root exact in scale.
  const int64_t e = x.exponent - kBias - 63;
  const bool odd = (e & 1) != 0;
  const Wide n = static_cast<Wide>(x.significand) << (odd ? 63 : 64);
  // The root of n lies in [2^63, 2^64): a double's root and one Newton step
  // come within one of it, the checks below settle the last unit.
  const double estimate = __builtin_sqrt(static_cast<double>(n));
  uint64_t root = estimate >= 18446744073709551615.0 ? ~uint64_t{0} : static_cast<uint64_t>(estimate);
  if (root < kIntegerBit) root = kIntegerBit;
  root = static_cast<uint64_t>((static_cast<Wide>(root) + n / root) >> 1);
  while (static_cast<Wide>(root) * root > n) --root;
  while (root != ~uint64_t{0} && static_cast<Wide>(root + 1) * (root + 1) <= n) ++root;
  const Wide remainder = n - static_cast<Wide>(root) * root;
  // The root never lies halfway between two integers: above root + 1/2
  // exactly when the remainder exceeds root.
  const uint64_t below = remainder > root ? (kIntegerBit | 1) : (remainder != 0 ? 1 : 0);
  const int64_t scale = (e - (odd ? 63 : 64)) / 2;
  return RoundPack(false, scale + 63 + kBias, (static_cast<Wide>(root) << 64) | below, false);
}

constexpr PortableExtended PortableExtended::ToIntegral(PortableExtended a, bool nearest) {
  if (!a.IsFinite()) return a.IsNaN() ? PropagateNaN(a, a) : a;
  if (a.IsZero()) return a;
  const int64_t e = static_cast<int64_t>(a.Exponent()) - kBias;  // the leading bit's power of two
  if (e >= 63) return a;
  if (e < 0) {
    // Below 1: 0, or 1 when nearest and above one half.
    const bool one = nearest && e == -1 && a.significand_ > kIntegerBit;
    return one ? FromBits(a.Negative(), kBias, kIntegerBit) : FromBits(a.Negative(), 0, 0);
  }
  const int fractionBits = static_cast<int>(63 - e);
  const uint64_t mask = (uint64_t{1} << fractionBits) - 1;
  uint64_t kept = a.significand_ & ~mask;
  if (nearest) {
    const uint64_t rest = a.significand_ & mask, half = uint64_t{1} << (fractionBits - 1);
    const uint64_t unit = uint64_t{1} << fractionBits;
    if (rest > half || (rest == half && (kept & unit) != 0)) {
      kept += unit;
      if (kept == 0) return FromBits(a.Negative(), static_cast<uint16_t>(a.Exponent() + 1), kIntegerBit);
    }
  }
  return FromBits(a.Negative(), a.Exponent(), kept);
}

constexpr int64_t PortableExtended::IntegralToInt64() const {
  if (IsZero()) return 0;
  const int64_t e = static_cast<int64_t>(Exponent()) - kBias;
  const uint64_t magnitude = significand_ >> (63 - e);
  return Negative() ? static_cast<int64_t>(uint64_t{0} - magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace earsight
