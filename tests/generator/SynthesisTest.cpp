#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "generator/Synthesis.h"
#include "platform/PlotSeries.h"

namespace earsight {
namespace {

TEST(WaveSample, ValuesAtKnownInstants) {
  // Literal values from an independent 300-bit evaluation of the same steps.
  const struct {
    int32_t shape, frequency, level;
    double t, expected;
  } cases[] = {
      {kSilence, 100, 20000, 0.0025, 0.0},
      {3, 100, 20000, 0.0075, 0.0},      // a code outside 0..2 is silence
      {-1, 100, 20000, 0.0075, 0.0},
      {kSine, 100, 20000, 0.0, 0.0},      // a start: the sine contributes 0 ...
      {kSquare, 100, 20000, 0.0, 20000.0},  // ... the square +level
      {kSine, 100, 20000, 0.0025, 20000.0},
      {kSine, 100, 20000, 1.0 / 1200, 10000.0},
      {kSquare, 100, 20000, 0.0075, -20000.0},
      {kSine, 1000, 20000, 1.0 / 44100, 2839.886359152536},
      {kSine, 1000, 20000, 5.0 / 44100, 13072.725689963874},
      // Zero crossings of a 100 Hz square fall on every 441st sample: the sign of
      // the tiny residue of the computed sine decides.
      {kSquare, 100, 1000, 441.0 / 44100, 1000.0},
      {kSquare, 100, 1000, 882.0 / 44100, 1000.0},
      {kSquare, 100, 1000, 1323.0 / 44100, -1000.0},
      // A phase of 2^63 or more has a sine of 0.
      {kSine, 20000, 20000, 1e15, 0.0},
      {kSquare, 20000, 20000, 1e15, 20000.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WaveSample(c.shape, c.frequency, c.level, c.t), c.expected)
        << "shape " << c.shape << ", " << c.frequency << " Hz, level " << c.level << ", t " << c.t;
  }
}

// A mono block with room for m + 1 samples and a guard sample behind it.
struct MonoBlock {
  explicit MonoBlock(int32_t wordCount) : samples(wordCount / 2 + 2, kGuard) {}
  static constexpr int16_t kGuard = 12345;
  std::vector<int16_t> samples;
  int16_t* data() { return samples.data(); }
  int16_t operator[](size_t i) const { return samples[i]; }
};

TEST(SynthesizeBlock, WritesMPlusOneSamplesAndAdvancesTheClock) {
  // The extra sample is the square at m / 44100 s: negative at 5.8 and 185.8 ms,
  // positive at 23.2 ms.
  const struct {
    int32_t wordCount;
    double clockAfter;
    int16_t extraSample;
  } cases[] = {{512, 256.0 / 44100, -10000}, {2048, 1024.0 / 44100, 10000}, {16384, 0.18575963718820862, -10000}};
  for (const auto& c : cases) {
    MonoBlock block(c.wordCount);
    double clock = 0;
    SynthesizeBlock(block.data(), kSquare, 100, 20000, kSine, 1000, 0, c.wordCount, clock);
    const size_t m = static_cast<size_t>(c.wordCount / 2);
    EXPECT_EQ(block[m], c.extraSample) << "the extra sample is written";
    EXPECT_EQ(block[m + 1], MonoBlock::kGuard) << "nothing beyond m + 1 samples";
    EXPECT_EQ(clock, c.clockAfter);
  }
}

TEST(SynthesizeBlock, BothSongsSilentGiveSilence) {
  MonoBlock block(4096);
  double clock = 0;
  SynthesizeBlock(block.data(), kSilence, 100, 20000, kSilence, 440, 32767, 4096, clock);
  for (size_t i = 0; i <= 2048; ++i) ASSERT_EQ(block[i], 0) << i;
}

// Squares at t = 0 contribute their (possibly negative) levels whole; their
// mean rounds to nearest with ties to even, and one outside 16 bits is clamped.
TEST(SynthesizeBlock, MeanRoundsToNearestWithTiesToEvenAndIsClampedToSixteenBits) {
  const struct {
    int32_t level1, level2;
    int16_t expected;
  } cases[] = {
      // Rounded.
      {1, 0, 0}, {3, 0, 2}, {5, 0, 2}, {-1, 0, 0}, {-3, 0, -2}, {7, 0, 4},
      {9, 0, 4}, {3, 4, 4}, {20000, 20001, 20000}, {-20000, -20001, -20000},
      // Clamped.
      {40000, 40000, 32767}, {99999, 0, 32767}, {-40000, -40000, -32768}, {65535, 0, 32767},
      {65534, 0, 32767}, {-65536, 0, -32768}, {32767, 32767, 32767},
  };
  for (const auto& c : cases) {
    MonoBlock block(4);
    double clock = 0;
    SynthesizeBlock(block.data(), kSquare, 100, c.level1, kSquare, 100, c.level2, 4, clock);
    EXPECT_EQ(block[0], c.expected) << c.level1 << " and " << c.level2;
  }
}

TEST(SynthesizeBlock, TwoSquaresOfOneLevelAgreeOrCancel) {
  // 100 Hz and 200 Hz: both positive, then of opposite signs, then both negative.
  const struct {
    size_t index;
    int16_t expected;
  } cases[] = {{0, 8000}, {50, 8000}, {150, 0}, {300, 0}, {400, -8000}, {450, 8000}};
  MonoBlock block(1024);
  double clock = 0;
  SynthesizeBlock(block.data(), kSquare, 100, 8000, kSquare, 200, 8000, 1024, clock);
  for (const auto& c : cases) EXPECT_EQ(block[c.index], c.expected) << "sample " << c.index;
  for (size_t i = 0; i <= 512; ++i) {
    ASSERT_TRUE(block[i] == 8000 || block[i] == -8000 || block[i] == 0) << i;
  }
}

TEST(SynthesizeBlock, SquareAtExactZeroCrossingsFollowsTheResidueSign) {
  MonoBlock block(4096);
  double clock = 0;
  SynthesizeBlock(block.data(), kSquare, 100, 1000, kSilence, 100, 0, 4096, clock);
  // 10 ms, 20 ms and 30 ms after the start the square turns positive; at 30 ms
  // the residue is negative, so the crossing sample still reads negative.
  EXPECT_EQ(block[440], -500);
  EXPECT_EQ(block[441], 500);
  EXPECT_EQ(block[442], 500);
  EXPECT_EQ(block[881], -500);
  EXPECT_EQ(block[882], 500);
  EXPECT_EQ(block[1322], -500);
  EXPECT_EQ(block[1323], -500);
  EXPECT_EQ(block[1324], 500);
}

TEST(SynthesizeBlock, ConsecutiveBlocksJoinWithoutPhaseJump) {
  const struct {
    int32_t shape, frequency, wordCount;
  } cases[] = {{kSine, 1, 512},    {kSine, 441, 512},  {kSine, 1000, 2048}, {kSine, 12345, 16384},
               {kSine, 20000, 512}, {kSquare, 100, 2048}, {kSquare, 997, 512}};
  for (const auto& c : cases) {
    const size_t m = static_cast<size_t>(c.wordCount / 2);
    MonoBlock first(c.wordCount), second(c.wordCount), whole(4 * c.wordCount);
    double clock = 0, wholeClock = 0;
    SynthesizeBlock(first.data(), c.shape, c.frequency, 30000, kSilence, 1, 0, c.wordCount, clock);
    SynthesizeBlock(second.data(), c.shape, c.frequency, 30000, kSilence, 1, 0, c.wordCount, clock);
    EXPECT_EQ(first[m], second[0]) << c.frequency << " Hz: the unplayed sample is the next block's first";
    SynthesizeBlock(whole.data(), c.shape, c.frequency, 30000, kSilence, 1, 0, 2 * c.wordCount, wholeClock);
    // Played back to back the two blocks are one block of twice the length,
    // within the rounding of the sample times.
    for (size_t i = 0; i < m; ++i) {
      ASSERT_LE(std::abs(first[i] - whole[i]), 1) << c.frequency << " Hz, sample " << i;
      ASSERT_LE(std::abs(second[i] - whole[m + i]), 1) << c.frequency << " Hz, sample " << m + i;
    }
    EXPECT_EQ(clock, wholeClock);
  }
}

TEST(SynthesizeBlock, PulsePlotsBothSongsInMilliseconds) {
  PlotSeries series1, series2;
  series1.Append(-5, 1);  // a previous pulse's points are cleared
  MonoBlock block(16384);
  double clock = 0;
  SynthesizeBlock(block.data(), kSquare, 100, 20000, kSine, 1000, 6000, 16384, clock, &series1, &series2);
  ASSERT_EQ(series1.Count(), 8193);
  ASSERT_EQ(series2.Count(), 8193);
  EXPECT_EQ(series1.Points().first(), QPointF(0, 20000));
  EXPECT_EQ(series2.Points().first(), QPointF(0, 0));
  EXPECT_EQ(series1.Points().last().x(), 185.75963718820861);
  EXPECT_EQ(series2.Points()[1], QPointF(1000.0 / 44100, 2839.886359152536 * 6000 / 20000));
  // The first song's square: positive for 5 ms, negative for the next 5.
  EXPECT_EQ(series1.Points()[220].y(), 20000);
  EXPECT_EQ(series1.Points()[221].y(), -20000);
  for (qsizetype i = 1; i < series1.Count(); ++i)
    ASSERT_LT(series1.Points()[i - 1].x(), series1.Points()[i].x()) << "one point per sample, in order";
}

TEST(SynthesizeBlock, ContinuousModeLeavesTheChartAlone) {
  PlotSeries series1, series2;
  series1.Append(1, 2);
  MonoBlock block(512);
  double clock = 0;
  SynthesizeBlock(block.data(), kSquare, 100, 20000, kSine, 1000, 6000, 512, clock, nullptr, nullptr);
  EXPECT_EQ(series1.Count(), 1);
  EXPECT_EQ(series2.Count(), 0);
}

TEST(Interleave, TakesLeftThenRightForWordCountWords) {
  const int16_t left[] = {1, 2, 3, 99};
  const int16_t right[] = {-1, -2, -3, -99};
  int16_t stereo[8];
  std::fill(std::begin(stereo), std::end(stereo), 7);
  Interleave(stereo, left, right, 6);
  const int16_t expected[] = {1, -1, 2, -2, 3, -3, 7, 7};
  for (int j = 0; j < 8; ++j) EXPECT_EQ(stereo[j], expected[j]) << j;
}

TEST(SynthesizeStereoBlock, LeftAndRightUseTheirOwnLevels) {
  GeneratorParameters p;
  p.Song1Shape = kSquare;
  p.Song1Freq = 400;
  p.Song1LeftLevel = 12000;
  p.Song1RightLevel = 4000;
  p.Song2Shape = kSquare;
  p.Song2Freq = 100;
  p.Song2LeftLevel = 6000;
  p.Song2RightLevel = 16000;
  // The layout of the playback buffers: the left block's extra sample falls on
  // the right block's first.
  std::vector<int16_t> stereo(2048, 0), mono(2 * 1024 + 1, 0);
  double leftClock = 0, rightClock = 0;
  SynthesizeStereoBlock(p, stereo.data(), mono.data(), mono.data() + 1024, 2048, leftClock, rightClock);
  EXPECT_EQ(stereo[0], 9000);
  EXPECT_EQ(stereo[1], 10000);
  // 400 Hz is negative at sample 60 (1.4 ms), 100 Hz too at sample 290 (6.6 ms).
  EXPECT_EQ(stereo[2 * 60], -3000);
  EXPECT_EQ(stereo[2 * 60 + 1], 6000);
  EXPECT_EQ(stereo[2 * 290], -9000);
  EXPECT_EQ(stereo[2 * 290 + 1], -10000);
  EXPECT_EQ(leftClock, 1024.0 / 44100);
  EXPECT_EQ(rightClock, leftClock);
}

// Playback makes both channels in one pass; it must give exactly what the left
// block, the right block and their interleave give, plotted points included.
TEST(SynthesizeStereoBlock, EqualsTwoMonoBlocksAndTheirInterleave) {
  const struct {
    int32_t shape1, freq1, left1, right1, shape2, freq2, left2, right2, wordCount;
    double clock;
  } cases[] = {
      {kSquare, 400, 12000, 4000, kSquare, 100, 6000, 16000, 2048, 0},
      {kSine, 1000, 20000, 12000, kSilence, 100, 0, 0, 512, 0},
      {kSine, 20000, 32767, 1, kSine, 19999, 32767, 32767, 16384, 3600},
      {kSine, 1, 40000, 99999, kSquare, 3, 40000, 0, 2048, 0.5},
      {3, 440, 1000, 1000, kSine, 441, 5000, 7000, 512, 123.456},
  };
  for (const auto& c : cases) {
    GeneratorParameters p;
    p.Song1Shape = c.shape1;
    p.Song1Freq = c.freq1;
    p.Song1LeftLevel = c.left1;
    p.Song1RightLevel = c.right1;
    p.Song2Shape = c.shape2;
    p.Song2Freq = c.freq2;
    p.Song2LeftLevel = c.left2;
    p.Song2RightLevel = c.right2;
    const size_t m = static_cast<size_t>(c.wordCount / 2);
    std::vector<int16_t> fused(c.wordCount), separate(c.wordCount), left(m + 1), right(m + 1);
    double leftClock = c.clock, rightClock = c.clock, clockL = c.clock, clockR = c.clock;
    PlotSeries fused1, fused2, separate1, separate2;
    for (int block = 0; block < 3; ++block) {
      SynthesizeStereoBlock(p, fused.data(), left.data(), right.data(), c.wordCount, leftClock, rightClock, &fused1,
                            &fused2);
      SynthesizeBlock(left.data(), c.shape1, c.freq1, c.left1, c.shape2, c.freq2, c.left2, c.wordCount, clockL,
                      &separate1, &separate2);
      SynthesizeBlock(right.data(), c.shape1, c.freq1, c.right1, c.shape2, c.freq2, c.right2, c.wordCount, clockR,
                      &separate1, &separate2);
      Interleave(separate.data(), left.data(), right.data(), c.wordCount);
      ASSERT_EQ(fused, separate) << c.freq1 << " Hz and " << c.freq2 << " Hz, block " << block;
      ASSERT_EQ(fused1.Points(), separate1.Points());
      ASSERT_EQ(fused2.Points(), separate2.Points());
      ASSERT_EQ(leftClock, clockL);
      ASSERT_EQ(rightClock, clockR);
    }
  }
}

// The synthesis of the Part, literally: sinl of the unreduced phase.
int16_t ReferenceSample(int32_t shape1, int32_t freq1, int32_t level1, int32_t shape2, int32_t freq2, int32_t level2,
                        double t) {
  const auto wave = [t](int32_t shape, int32_t freq, int32_t level) -> long double {
    if (shape != kSine && shape != kSquare) return 0;
    const double w = static_cast<double>(static_cast<long double>(freq) * 2.0L * 3.14159265358979323846264338L);
    const long double s = sinl(static_cast<long double>(w) * t);
    if (shape == kSine) return static_cast<double>(level * s);
    return s < 0 ? -level : level;
  };
  const long double mean = (wave(shape1, freq1, level1) + wave(shape2, freq2, level2)) / 2.0L;
  return static_cast<int16_t>(std::clamp<long double>(std::nearbyint(mean), -32768, 32767));
}

TEST(SynthesizeBlock, SamplesEqualThoseOfSinlOfTheWholePhase) {
  // Frequencies across the range, from the start and an hour into playback.
  const struct {
    int32_t shape, freq;
    double clock;
  } cases[] = {{kSine, 1, 0},         {kSine, 440, 0},       {kSine, 1000, 0},       {kSine, 12345, 0},
               {kSine, 20000, 0},     {kSquare, 100, 0},     {kSquare, 997, 0},      {kSine, 1000, 3600},
               {kSine, 20000, 3600},  {kSquare, 19999, 3600}, {kSine, 7, 86400},     {kSquare, 441, 36000}};
  std::vector<int16_t> block(2049);
  for (const auto& c : cases) {
    double clock = c.clock;
    for (int b = 0; b < 40; ++b) {
      const double start = clock;
      SynthesizeBlock(block.data(), c.shape, c.freq, 32767, kSine, 3, 20000, 4096, clock);
      for (int32_t i = 0; i < 2048; ++i) {
        const double t = static_cast<double>(static_cast<long double>(start) + static_cast<long double>(i) / 44100.0L);
        ASSERT_EQ(block[i], ReferenceSample(c.shape, c.freq, 32767, kSine, 3, 20000, t))
            << c.freq << " Hz from " << c.clock << " s, block " << b << ", sample " << i;
      }
    }
  }
}

#if LDBL_MANT_DIG == 64  // sinl is the reference where it is the x87's
TEST(PhaseSine, AgreesWithSinlToTheLastBits) {
  // Phases from a quarter turn to the edge of the reduced range, densely near
  // multiples of pi/2, where the reduction cancels most.
  int64_t compared = 0;
  for (long double phase = 0.8L; phase < 3.0e9L; phase *= 1.0001L) {
    for (const long double p : {phase, -phase, std::nearbyint(phase / 1.5707963267948966L) * 1.5707963267948966L}) {
      const long double expected = sinl(p), actual = static_cast<long double>(PhaseSine(p));
      const long double ulp = std::nextafter(std::fabs(expected), 2.0L) - std::fabs(expected);
      ASSERT_LE(std::fabs(actual - expected), 2 * ulp) << static_cast<double>(p);
      ASSERT_EQ(std::signbit(actual), std::signbit(expected)) << static_cast<double>(p);
      ASSERT_EQ(PhaseSineIsNegative(p), expected < 0) << static_cast<double>(p);
      ++compared;
    }
  }
  EXPECT_GT(compared, 500000);
  EXPECT_EQ(PhaseSine(0x1p63L), 0.0L);
  EXPECT_EQ(PhaseSine(-0x1p64L), 0.0L);
  EXPECT_FALSE(PhaseSineIsNegative(-0x1p64L));
  EXPECT_FALSE(PhaseSineIsNegative(0.0L));
  EXPECT_TRUE(PhaseSineIsNegative(-1e-30L));
}
#endif

}  // namespace
}  // namespace earsight
