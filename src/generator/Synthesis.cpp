#include "Synthesis.h"

#include <cmath>

#include "core/Numerics.h"
#include "platform/PlotSeries.h"

namespace earsight {

bool PhaseSineIsNegative(Ext phase);

namespace {

// Beyond this magnitude the sine of the phase is taken as 0, as the extended
// precision sine instruction leaves such arguments unreduced.
constexpr Ext kSineArgumentLimit = ExtConstant(1, 63);

// pi/2 in three parts, the first two with 33 significant bits, so that their
// products with a quadrant count below 2^31 are exact in 64 bits.
constexpr Ext kHalfPi1 = ExtConstant(0xc90fdaa200000000, -63);
constexpr Ext kHalfPi2 = ExtConstant(0x85a308d300000000, -97);
constexpr Ext kHalfPi3 = ExtConstant(0x98cc51701b839a25, -132);
constexpr Ext kTwoOverPi = ExtConstant(0xa2f9836e4e44152a, -64);
constexpr Ext kQuarterPi = ExtConstant(0xc90fdaa22168c235, -64);
constexpr Ext kReducedLimit = ExtConstant(3, 30);  // 1.5 * 2^31: below 2^31 quadrants

// a + b = sum + error, exactly.
void TwoSum(Ext a, Ext b, Ext& sum, Ext& error) {
  sum = a + b;
  const Ext bb = sum - a;
  error = (a - (sum - bb)) + (b - bb);
}

// Nearest integer, ties to even. The mean of two 32-bit levels is far inside
// the 64-bit range.
int16_t ToSample(Ext mean) {
  const int64_t rounded = IntegralToInt64(RoundEven(mean));
  if (rounded < -32768) return -32768;
  if (rounded > 32767) return 32767;
  return static_cast<int16_t>(rounded);
}

bool Sounds(int32_t shape) { return shape == kSine || shape == kSquare; }

double AngularFrequency(int32_t frequency) {
  return static_cast<double>(static_cast<Ext>(frequency) * 2 * kPiExt);
}

// A song's value in one channel from the sine of its phase.
double ShapeValue(int32_t shape, int32_t level, Ext s) {
  if (shape == kSine) return static_cast<double>(static_cast<Ext>(level) * s);
  if (shape == kSquare) return s < 0 ? -static_cast<double>(level) : static_cast<double>(level);
  return 0.0;
}

// The sine of a song's phase at t, as far as its shape needs it: a square
// needs only its sign, a silent song nothing.
Ext SongSine(int32_t shape, double w, double t) {
  const Ext phase = static_cast<Ext>(w) * t;
  if (shape == kSine) return PhaseSine(phase);
  if (shape == kSquare) return PhaseSineIsNegative(phase) ? Ext(-1) : Ext(1);
  return Ext(0);
}

double SampleTime(Ext start, int32_t i) {
  // From the block's start, never summed sample by sample, so no error builds up.
  return static_cast<double>(start + static_cast<Ext>(i) / static_cast<Ext>(kGeneratorSampleRate));
}

double Milliseconds(double t) { return static_cast<double>(static_cast<Ext>(t) * 1000); }

int16_t Mean(double a, double b) {
  return ToSample((static_cast<Ext>(a) + static_cast<Ext>(b)) / 2);
}

}  // namespace

namespace {

// phase = k pi/2 + y + tail with |y| <= pi/4, to about 128 bits, for
// pi/4 < |phase| < kReducedLimit.
struct Reduced {
  int64_t quadrant;
  Ext y, tail;
};

Reduced Reduce(Ext phase) {
  const int64_t k = IntegralToInt64(RoundEven(phase * kTwoOverPi));
  const Ext kk = static_cast<Ext>(k);
  const Ext r = phase - kk * kHalfPi1;  // exact: the terms are within a factor of 2
  Ext hi, lo, hi2, lo2;
  TwoSum(r, -(kk * kHalfPi2), hi, lo);
  TwoSum(hi, -(kk * kHalfPi3), hi2, lo2);
  const Ext tails = lo + lo2;
  const Ext y = hi2 + tails;
  return {k & 3, y, tails - (y - hi2)};
}

}  // namespace

Ext PhaseSine(Ext phase) {
  const Ext magnitude = Abs(phase);
  if (magnitude >= kSineArgumentLimit) return Ext(0);
  if (magnitude <= kQuarterPi || magnitude >= kReducedLimit) return Sin(phase);
  // sinl of a reduced argument skips its own, far slower, reduction. The tail
  // is below 2^-60 |y|: its first-order term is all that counts.
  const Reduced r = Reduce(phase);
  const Ext y2 = r.y * r.y;
  switch (r.quadrant) {
    case 0: return Sin(r.y) + r.tail * (1 - y2 / 2);
    case 1: return Cos(r.y) - r.tail * r.y * (1 - y2 / 6);
    case 2: return -(Sin(r.y) + r.tail * (1 - y2 / 2));
    default: return -(Cos(r.y) - r.tail * r.y * (1 - y2 / 6));
  }
}

bool PhaseSineIsNegative(Ext phase) {
  const Ext magnitude = Abs(phase);
  if (magnitude >= kSineArgumentLimit) return false;
  if (magnitude <= kQuarterPi) return phase < 0;
  if (magnitude >= kReducedLimit) return Sin(phase) < 0;
  // sin(y + tail) has the sign of y + tail, cos of it is positive.
  const Reduced r = Reduce(phase);
  const bool negativeY = r.y < 0 || (r.y == 0 && r.tail < 0);
  switch (r.quadrant) {
    case 0: return negativeY;
    case 1: return false;
    case 2: return !negativeY && !(r.y == 0 && r.tail == 0);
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
  const Ext start = clock;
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
  const Ext start = leftClock;
  double t = leftClock;
  for (int32_t i = 0; i <= m; ++i) {
    t = SampleTime(start, i);
    const Ext s1 = SongSine(shape1, w1, t), s2 = SongSine(shape2, w2, t);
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
