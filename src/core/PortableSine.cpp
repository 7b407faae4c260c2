// The sine and cosine of the portable extended type in 128-bit fixed point:
// the argument is reduced by 2/pi to 256 bits, the series are summed with
// about 120 exact bits, and the result is rounded once, so that every machine
// gives the same bits.
#include <array>

#include "Extended.h"

namespace earsight {

namespace {

using Wide = unsigned __int128;

constexpr Wide MakeWide(uint64_t high, uint64_t low) { return (static_cast<Wide>(high) << 64) | low; }

// 2/pi * 2^256, most significant word first.
constexpr std::array<uint64_t, 4> kTwoOverPi = {0xa2f9836e4e441529, 0xfc2757d1f534ddc0, 0xdb6295993c439041,
                                                0xfe5163abdebbc561};
// pi/2 * 2^126.
constexpr Wide kHalfPi = MakeWide(0x6487ed5110b4611a, 0x62633145c06e0e68);
constexpr Wide kOne = static_cast<Wide>(1) << 126;

// The 256-bit product a * b as (high, low).
void MultiplyWide(Wide a, Wide b, Wide& high, Wide& low) {
  const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
  const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
  const Wide p00 = static_cast<Wide>(a0) * b0, p01 = static_cast<Wide>(a0) * b1;
  const Wide p10 = static_cast<Wide>(a1) * b0, p11 = static_cast<Wide>(a1) * b1;
  const Wide middle = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
  low = (middle << 64) | static_cast<uint64_t>(p00);
  high = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
}

// a * b for two numbers with 126 fraction bits (each below 2).
Wide MultiplyFixed(Wide a, Wide b) {
  Wide high, low;
  MultiplyWide(a, b, high, low);
  return (high << 2) | (low >> 126);
}

// sin u and cos u for 0 <= u <= pi/4, u = scaled * 2^-scale with 126 fraction
// bits; the sine comes back scaled alike, so that a small one keeps its bits.
Wide SquareOf(Wide scaled, int scale) {
  return 2 * scale >= 128 ? 0 : MultiplyFixed(scaled, scaled) >> (2 * scale);
}

Wide SineSeries(Wide scaled, int scale) {
  const Wide u2 = SquareOf(scaled, scale);
  Wide sum = scaled, term = scaled;
  for (unsigned k = 1; term != 0; ++k) {
    term = MultiplyFixed(term, u2) / ((2 * k) * (2 * k + 1));
    sum = (k % 2 == 1) ? sum - term : sum + term;
  }
  return sum;
}

Wide CosineSeries(Wide scaled, int scale) {
  const Wide u2 = SquareOf(scaled, scale);
  Wide sum = kOne, term = kOne;
  for (unsigned k = 1; term != 0; ++k) {
    term = MultiplyFixed(term, u2) / ((2 * k - 1) * (2 * k));
    sum = (k % 2 == 1) ? sum - term : sum + term;
  }
  return sum;
}

PortableExtended FromFixed(bool negative, Wide value, int scale) {
  if (value == 0) return PortableExtended::FromBits(negative, 0, 0);
  // value * 2^(-126 - scale), as a 64-bit significand and an exponent, rounded once.
  int shift = 0;
  while ((value >> 127) == 0) {
    value <<= 1;
    ++shift;
  }
  const uint64_t high = static_cast<uint64_t>(value >> 64), low = static_cast<uint64_t>(value);
  const PortableExtended truncated = PortableExtended::FromParts(negative, -62 - shift - scale, high);
  const uint64_t half = uint64_t{1} << 63;
  const bool up = low > half || (low == half && (high & 1) != 0);
  if (!up) return truncated;
  // One unit in the last place of the truncated value, added exactly.
  return truncated + PortableExtended::FromParts(negative, -62 - shift - scale, 1);
}

// |x| as quadrant * pi/2 + y, |y| <= pi/4, y = scaled * 2^-scale with 126
// fraction bits and a sign. Near a multiple of pi/2 the leading zeros of y are
// skipped, so that its 126 bits are all significant.
struct Reduction {
  unsigned quadrant;
  bool negative;
  Wide scaled;
  int scale;
};

Reduction Reduce(PortableExtended magnitude) {
  const int64_t e = static_cast<int64_t>(magnitude.Exponent()) - PortableExtended::kBias;
  const uint64_t m = magnitude.Significand();
  // m * 2^(e - 63) * 2/pi: the 320-bit product m * kTwoOverPi has its units bit at 319 - e.
  std::array<uint64_t, 5> product{};
  uint64_t carry = 0;
  for (int i = 3; i >= 0; --i) {
    const Wide p = static_cast<Wide>(m) * kTwoOverPi[i] + carry;
    product[i + 1] = static_cast<uint64_t>(p);
    carry = static_cast<uint64_t>(p >> 64);
  }
  product[0] = carry;
  const auto bit = [&product](int64_t position) -> unsigned {  // position 0 = least significant
    if (position < 0 || position >= 320) return 0;
    return static_cast<unsigned>((product[4 - position / 64] >> (position % 64)) & 1);
  };
  const int64_t units = 319 - e;
  unsigned quadrant = bit(units) | (bit(units + 1) << 1);
  // A fraction of a half or more is the next quadrant less 1 - fraction, whose
  // bits are the fraction's inverted (to far below what is kept).
  const unsigned inverted = bit(units - 1);
  if (inverted != 0) quadrant = (quadrant + 1) & 3;
  int zeros = 0;
  while (zeros < 128 && (bit(units - 1 - zeros) ^ inverted) == 0) ++zeros;
  Wide fraction = 0;  // 128 bits after the leading zeros
  for (int i = 1; i <= 128; ++i) fraction = (fraction << 1) | (bit(units - zeros - i) ^ inverted);
  Wide high, low;
  MultiplyWide(fraction, kHalfPi, high, low);  // fraction / 2^128 * pi/2, 126 fraction bits
  return {quadrant, inverted != 0, high, zeros};
}

PortableExtended SineOrCosine(PortableExtended x, unsigned shift) {
  if (!x.IsFinite()) return x.IsNaN() ? x + x : PortableExtended::DefaultNaN();
  if (x.Exponent() >= PortableExtended::kBias + 63) return PortableExtended::DefaultNaN();
  const bool negativeX = x.Negative();
  const PortableExtended magnitude = x.Abs();
  // Below 2^-32 the sine's cubic term is under a quarter unit: it rounds to x.
  if (shift == 0 && magnitude.Exponent() < PortableExtended::kBias - 32) return x;
  if (magnitude.IsZero()) return shift == 0 ? x : PortableExtended(1.0);
  const Reduction r = Reduce(magnitude);
  const unsigned quadrant = (r.quadrant + shift) & 3;
  // sin(q pi/2 + y): q = 0: sin y, 1: cos y, 2: -sin y, 3: -cos y.
  const bool sine = quadrant % 2 == 0;
  const Wide value = sine ? SineSeries(r.scaled, r.scale) : CosineSeries(r.scaled, r.scale);
  bool negative = quadrant >= 2;
  if (sine && r.negative) negative = !negative;
  if (shift == 0 && negativeX) negative = !negative;  // the cosine is even
  return FromFixed(negative, value, sine ? r.scale : 0);
}

}  // namespace

PortableExtended Sin(PortableExtended x) { return SineOrCosine(x, 0); }
PortableExtended Cos(PortableExtended x) { return SineOrCosine(x, 1); }

}  // namespace earsight
