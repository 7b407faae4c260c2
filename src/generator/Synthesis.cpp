#include "Synthesis.h"

#include <cmath>

#include "platform/Numerics.h"
#include "platform/PlotSeries.h"

namespace earsight {

namespace {

// Beyond this magnitude the sine of the phase is taken as 0, as the extended
// precision sine instruction leaves such arguments unreduced.
constexpr long double kSineArgumentLimit = 9223372036854775808.0L;  // 2^63

int16_t ToSample(long double mean) {
  const long double rounded = std::nearbyint(mean);
  if (rounded < -32768.0L) return -32768;
  if (rounded > 32767.0L) return 32767;
  return static_cast<int16_t>(rounded);
}

}  // namespace

double WaveSample(int32_t shape, int32_t frequency, int32_t level, double t) {
  if (shape != kSine && shape != kSquare) return 0.0;
  const double w = static_cast<double>(static_cast<long double>(frequency) * 2.0L * kPiExt);
  const long double phase = static_cast<long double>(w) * t;
  const long double s = std::fabs(phase) >= kSineArgumentLimit ? 0.0L : std::sin(phase);
  if (shape == kSine) return static_cast<double>(static_cast<long double>(level) * s);
  return s < 0.0L ? -static_cast<double>(level) : static_cast<double>(level);
}

void SynthesizeBlock(int16_t* block, int32_t shape1, int32_t frequency1, int32_t level1, int32_t shape2,
                     int32_t frequency2, int32_t level2, int32_t wordCount, double& clock,
                     PlotSeries* series1, PlotSeries* series2) {
  const bool plot = series1 != nullptr && series2 != nullptr;
  if (plot) {
    series1->Clear();
    series2->Clear();
  }
  const int32_t m = wordCount / 2;
  const long double start = clock;
  double t = clock;
  for (int32_t i = 0; i <= m; ++i) {
    // From the block's start, never summed sample by sample, so no error builds up.
    t = static_cast<double>(start + static_cast<long double>(i) / static_cast<long double>(kGeneratorSampleRate));
    const double a = WaveSample(shape1, frequency1, level1, t);
    const double b = WaveSample(shape2, frequency2, level2, t);
    block[i] = ToSample((static_cast<long double>(a) + static_cast<long double>(b)) / 2.0L);
    if (plot) {
      const double x = static_cast<double>(static_cast<long double>(t) * 1000.0L);
      series1->Append(x, a);
      series2->Append(x, b);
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
  SynthesizeBlock(leftMono, p.Song1Shape.load(std::memory_order_relaxed), p.Song1Freq.load(std::memory_order_relaxed),
                  p.Song1LeftLevel.load(std::memory_order_relaxed), p.Song2Shape.load(std::memory_order_relaxed),
                  p.Song2Freq.load(std::memory_order_relaxed), p.Song2LeftLevel.load(std::memory_order_relaxed),
                  wordCount, leftClock, series1, series2);
  SynthesizeBlock(rightMono, p.Song1Shape.load(std::memory_order_relaxed), p.Song1Freq.load(std::memory_order_relaxed),
                  p.Song1RightLevel.load(std::memory_order_relaxed), p.Song2Shape.load(std::memory_order_relaxed),
                  p.Song2Freq.load(std::memory_order_relaxed), p.Song2RightLevel.load(std::memory_order_relaxed),
                  wordCount, rightClock, series1, series2);
  Interleave(stereo, leftMono, rightMono, wordCount);
}

}  // namespace earsight
