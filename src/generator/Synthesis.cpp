#include "Synthesis.h"

#include <cmath>

#include "core/Numerics.h"
#include "platform/PlotSeries.h"

namespace earsight {

bool PhaseSineIsNegative(long double phase);

namespace {

// Beyond this magnitude the sine of the phase is taken as 0, as the extended
// precision sine instruction leaves such arguments unreduced.
constexpr long double kSineArgumentLimit = 9223372036854775808.0L;  // 2^63

// pi/2 in three parts, the first two with 33 significant bits, so that their
// products with a quadrant count below 2^31 are exact in 64 bits.
constexpr long double kHalfPi1 = 0xc90fdaa200000000p-63L;
constexpr long double kHalfPi2 = 0x85a308d300000000p-97L;
constexpr long double kHalfPi3 = 0x98cc51701b839a25p-132L;
constexpr long double kTwoOverPi = 0xa2f9836e4e44152ap-64L;
constexpr long double kQuarterPi = 0xc90fdaa22168c235p-64L;
constexpr long double kReducedLimit = 2147483648.0L * 1.5L;  // below 2^31 quadrants

// a + b = sum + error, exactly.
void TwoSum(long double a, long double b, long double& sum, long double& error) {
  sum = a + b;
  const long double bb = sum - a;
  error = (a - (sum - bb)) + (b - bb);
}

// Nearest integer, ties to even, under the default rounding mode: llrint is
// nearbyint without its costly saving of the floating-point environment. The
// mean of two 32-bit levels is far inside the 64-bit range.
int16_t ToSample(long double mean) {
  const long long rounded = std::llrint(mean);
  if (rounded < -32768) return -32768;
  if (rounded > 32767) return 32767;
  return static_cast<int16_t>(rounded);
}

bool Sounds(int32_t shape) { return shape == kSine || shape == kSquare; }

double AngularFrequency(int32_t frequency) {
  return static_cast<double>(static_cast<long double>(frequency) * 2.0L * kPiExt);
}

// A song's value in one channel from the sine of its phase.
double ShapeValue(int32_t shape, int32_t level, long double s) {
  if (shape == kSine) return static_cast<double>(static_cast<long double>(level) * s);
  if (shape == kSquare) return s < 0.0L ? -static_cast<double>(level) : static_cast<double>(level);
  return 0.0;
}

// The sine of a song's phase at t, as far as its shape needs it: a square
// needs only its sign, a silent song nothing.
long double SongSine(int32_t shape, double w, double t) {
  const long double phase = static_cast<long double>(w) * t;
  if (shape == kSine) return PhaseSine(phase);
  if (shape == kSquare) return PhaseSineIsNegative(phase) ? -1.0L : 1.0L;
  return 0.0L;
}

double SampleTime(long double start, int32_t i) {
  // From the block's start, never summed sample by sample, so no error builds up.
  return static_cast<double>(start + static_cast<long double>(i) / static_cast<long double>(kGeneratorSampleRate));
}

double Milliseconds(double t) { return static_cast<double>(static_cast<long double>(t) * 1000.0L); }

int16_t Mean(double a, double b) {
  return ToSample((static_cast<long double>(a) + static_cast<long double>(b)) / 2.0L);
}

}  // namespace

namespace {

// phase = k pi/2 + y + tail with |y| <= pi/4, to about 128 bits, for
// pi/4 < |phase| < kReducedLimit.
struct Reduced {
  int64_t quadrant;
  long double y, tail;
};

Reduced Reduce(long double phase) {
  const long long k = std::llrint(phase * kTwoOverPi);
  const long double kk = static_cast<long double>(k);
  const long double r = phase - kk * kHalfPi1;  // exact: the terms are within a factor of 2
  long double hi, lo, hi2, lo2;
  TwoSum(r, -(kk * kHalfPi2), hi, lo);
  TwoSum(hi, -(kk * kHalfPi3), hi2, lo2);
  const long double tails = lo + lo2;
  const long double y = hi2 + tails;
  return {k & 3, y, tails - (y - hi2)};
}

}  // namespace

long double PhaseSine(long double phase) {
  const long double magnitude = std::fabs(phase);
  if (magnitude >= kSineArgumentLimit) return 0.0L;
  if (magnitude <= kQuarterPi || magnitude >= kReducedLimit) return std::sin(phase);
  // sinl of a reduced argument skips its own, far slower, reduction. The tail
  // is below 2^-60 |y|: its first-order term is all that counts.
  const Reduced r = Reduce(phase);
  const long double y2 = r.y * r.y;
  switch (r.quadrant) {
    case 0: return std::sin(r.y) + r.tail * (1.0L - y2 / 2.0L);
    case 1: return std::cos(r.y) - r.tail * r.y * (1.0L - y2 / 6.0L);
    case 2: return -(std::sin(r.y) + r.tail * (1.0L - y2 / 2.0L));
    default: return -(std::cos(r.y) - r.tail * r.y * (1.0L - y2 / 6.0L));
  }
}

bool PhaseSineIsNegative(long double phase) {
  const long double magnitude = std::fabs(phase);
  if (magnitude >= kSineArgumentLimit) return false;
  if (magnitude <= kQuarterPi) return phase < 0.0L;
  if (magnitude >= kReducedLimit) return std::sin(phase) < 0.0L;
  // sin(y + tail) has the sign of y + tail, cos of it is positive.
  const Reduced r = Reduce(phase);
  const bool negativeY = r.y < 0.0L || (r.y == 0.0L && r.tail < 0.0L);
  switch (r.quadrant) {
    case 0: return negativeY;
    case 1: return false;
    case 2: return !negativeY && !(r.y == 0.0L && r.tail == 0.0L);
    default: return true;
  }
}

double WaveSample(int32_t shape, int32_t frequency, int32_t level, double t) {
  return ShapeValue(shape, level, SongSine(shape, AngularFrequency(frequency), t));
}

void SynthesizeBlock(int16_t* block, int32_t shape1, int32_t frequency1, int32_t level1, int32_t shape2,
                     int32_t frequency2, int32_t level2, int32_t wordCount, double& clock,
                     PlotSeries* series1, PlotSeries* series2) {
  const bool plot = series1 != nullptr && series2 != nullptr;
  if (plot) {
    series1->Clear();
    series2->Clear();
  }
  const double w1 = AngularFrequency(frequency1), w2 = AngularFrequency(frequency2);
  const int32_t m = wordCount / 2;
  const long double start = clock;
  double t = clock;
  for (int32_t i = 0; i <= m; ++i) {
    t = SampleTime(start, i);
    const double a = ShapeValue(shape1, level1, SongSine(shape1, w1, t));
    const double b = ShapeValue(shape2, level2, SongSine(shape2, w2, t));
    block[i] = Mean(a, b);
    if (plot) {
      series1->Append(Milliseconds(t), a);
      series2->Append(Milliseconds(t), b);
    }
  }
  clock = t;
}

void Interleave(int16_t* stereo, const int16_t* left, const int16_t* right, int32_t wordCount) {
  for (int32_t j = 0; j < wordCount; ++j) stereo[j] = (j % 2 == 0) ? left[j / 2] : right[(j - 1) / 2];
}

void SynthesizeStereoBlock(const GeneratorParameters& p, int16_t* stereo, int16_t* leftMono, int16_t* rightMono,
                           int32_t wordCount, double& leftClock, double& rightClock, PlotSeries* series1,
                           PlotSeries* series2) {
  const auto read = [](const std::atomic<int32_t>& value) { return value.load(std::memory_order_relaxed); };
  if (leftClock != rightClock) {
    // Never so in playback; the channels then go their own ways.
    SynthesizeBlock(leftMono, read(p.Song1Shape), read(p.Song1Freq), read(p.Song1LeftLevel), read(p.Song2Shape),
                    read(p.Song2Freq), read(p.Song2LeftLevel), wordCount, leftClock, series1, series2);
    SynthesizeBlock(rightMono, read(p.Song1Shape), read(p.Song1Freq), read(p.Song1RightLevel), read(p.Song2Shape),
                    read(p.Song2Freq), read(p.Song2RightLevel), wordCount, rightClock, series1, series2);
    Interleave(stereo, leftMono, rightMono, wordCount);
    return;
  }
  // Both channels at once: they share the songs' shapes, frequencies and
  // clocks, so each song's sine is taken once per frame for the two of them.
  // The result is that of the left block, then the right block, then their
  // interleave; only the parameters are read once per stereo block.
  const int32_t shape1 = read(p.Song1Shape), shape2 = read(p.Song2Shape);
  const double w1 = AngularFrequency(read(p.Song1Freq)), w2 = AngularFrequency(read(p.Song2Freq));
  const int32_t left1 = read(p.Song1LeftLevel), left2 = read(p.Song2LeftLevel);
  const int32_t right1 = read(p.Song1RightLevel), right2 = read(p.Song2RightLevel);
  const bool plot = series1 != nullptr && series2 != nullptr;
  if (plot) {
    series1->Clear();
    series2->Clear();
  }
  const int32_t m = wordCount / 2;
  const long double start = leftClock;
  double t = leftClock;
  for (int32_t i = 0; i <= m; ++i) {
    t = SampleTime(start, i);
    const long double s1 = SongSine(shape1, w1, t), s2 = SongSine(shape2, w2, t);
    const double a = ShapeValue(shape1, right1, s1), b = ShapeValue(shape2, right2, s2);
    if (i < m) {
      stereo[2 * i] = Mean(ShapeValue(shape1, left1, s1), ShapeValue(shape2, left2, s2));
      stereo[2 * i + 1] = Mean(a, b);
    }
    // The chart ends up showing the right channel's block, as after the left
    // block's points were cleared by the right block's.
    if (plot) {
      series1->Append(Milliseconds(t), a);
      series2->Append(Milliseconds(t), b);
    }
  }
  leftClock = t;
  rightClock = t;
}

}  // namespace earsight
