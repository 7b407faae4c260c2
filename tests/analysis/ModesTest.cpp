#include <gtest/gtest.h>

#include "AnalysisRig.h"
#include "acquisition/BitmapFile.h"
#include "acquisition/PixelReadout.h"
#include "core/Errors.h"
#include "platform/EventGuard.h"
#include "support/Fakes.h"

namespace earsight::testing {
namespace {

constexpr uint32_t kVolume300100 = 300u | (100u << 16);

QString FallbackFramePath() { return QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/08.05.2007 - 17.33.19.bmp"); }

// Which series and which images a pass of each mode refreshes, on the bundled
// street frame; the sweep of mode 3 is left out (it owns Series4).
struct RefreshCase {
  int mode;
  bool series2, series3, series4;
  QRect painted;
};

class ModeRefresh : public ::testing::TestWithParam<RefreshCase> {};

TEST_P(ModeRefresh, EachModeRefreshesItsOwnSeriesAndImagesOnly) {
  const RefreshCase& c = GetParam();
  AnalysisRig rig;
  rig.unit->FrameBitmap = LoadBitmapFile(FallbackFramePath());
  LoadPixels(*rig.unit, rig.panel.canvas);
  ASSERT_EQ(rig.unit->MaxX, 351);
  ASSERT_EQ(rig.unit->MaxY, 287);
  rig.panel.canvas.TakeDirty();
  rig.MarkSeries();
  rig.SetMode(c.mode);
  rig.AnalyseFrame();
  EXPECT_EQ(rig.panel.Series1.Count(), 352);
  EXPECT_EQ(!AnalysisRig::IsMarked(rig.panel.Series2), c.series2);
  EXPECT_EQ(!AnalysisRig::IsMarked(rig.panel.Series3), c.series3);
  EXPECT_EQ(!AnalysisRig::IsMarked(rig.panel.Series4), c.series4);
  if (c.series2) EXPECT_EQ(rig.panel.Series2.Count(), 352);
  if (c.series3) EXPECT_EQ(rig.panel.Series3.Count(), 352);
  if (c.series4) EXPECT_EQ(rig.panel.Series4.Count(), 2);
  EXPECT_EQ(rig.panel.canvas.TakeDirty(), c.painted);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeRefresh,
                         ::testing::Values(RefreshCase{-1, false, false, false, QRect()},
                                           RefreshCase{0, false, false, false, QRect()},
                                           RefreshCase{1, true, false, false, QRect(0, 300, 352, 288)},
                                           RefreshCase{2, true, true, true, QRect(0, 300, 722, 288)},
                                           RefreshCase{3, true, true, false, QRect(0, 300, 722, 288)}));

// Mode 0 on a uniform grey frame: the two half means differ in their last bits
// (see the half-means tests), the right share falls just below 0.5, and the bar
// stops at 49, one step left of the middle. The balance writes 200/199 from
// the 300/100 it read, once (the bar's coarser share, 204/195, never).
TEST(Mode0, UniformFrameMovesTheBarOneStepLeftOfTheMiddle) {
  AnalysisRig rig;
  rig.SetGreyFrame(352, 288, 128);
  std::vector<uint32_t> writes;
  rig.volume.OnWritten = [&](uint32_t word) { writes.push_back(word); };
  rig.SetMode(0);
  rig.AnalyseFrame();
  EXPECT_EQ(rig.Result().LeftMean, 0x1.fffffffffbb14p-1);
  EXPECT_EQ(rig.Result().RightMean, 0x1.fffffffffb51ap-1);
  EXPECT_EQ(rig.panel.ScrollBar1.Position(), 49);
  EXPECT_EQ(writes, (std::vector<uint32_t>{200u | (199u << 16)}));
}

TEST(Mode0, BrightLeftHalfLeansTheBalanceLeft) {
  AnalysisRig rig;
  rig.SetFrame(352, 288, [](int x, int) { return (x < 176 ? 200 : 50) * 65793; });
  rig.SetMode(0);
  rig.AnalyseFrame();
  ASSERT_TRUE(rig.Result().Completed(AnalysisStep::HalfMeans));
  EXPECT_GT(rig.Result().LeftMean, rig.Result().RightMean);
  EXPECT_LT(rig.panel.ScrollBar1.Position(), 50);
  EXPECT_GT(rig.volume.Left(), rig.volume.Right());
  EXPECT_LE(rig.volume.Left() + rig.volume.Right(), 400);
}

TEST(Mode1, ContrastOnTheRightLeansTheBalanceRight) {
  AnalysisRig rig;
  // Flat on the left; vertical stripes on the right.
  rig.SetFrame(352, 288, [](int x, int) { return (x < 176 || x % 2 ? 120 : 30) * 65793; });
  rig.SetMode(1);
  rig.AnalyseFrame();
  ASSERT_TRUE(rig.Result().Completed(AnalysisStep::HalfMeans));
  EXPECT_EQ(rig.Result().LeftMean, 0.0);
  EXPECT_GT(rig.Result().RightMean, 0.0);
  EXPECT_EQ(rig.panel.ScrollBar1.Position(), 100);
  EXPECT_EQ(rig.volume.Word(), 0u | (400u << 16));
}

TEST(Mode2, TheBandFourMaximumSetsTheBalanceAndTwoPointsAtHeightFour) {
  AnalysisRig rig;
  // A bright column 6 in 11 columns: the rise before it (column 5) is band 4's
  // maximum, the fall after it (column 6) its minimum. Column 5 is the middle of
  // 0..10, so both weights are 5 x 1.001: the balance is centred.
  rig.SetFrame(11, 14, [](int x, int) { return (x == 6 ? 200 : 50) * 65793; });
  std::vector<uint32_t> writes;
  rig.volume.OnWritten = [&](uint32_t word) { writes.push_back(word); };
  rig.panel.Series4.Append(-7, -7);
  rig.SetMode(2);
  rig.AnalyseFrame();
  EXPECT_EQ(rig.panel.Series4.Points(), (QList<QPointF>{{5, 4}, {6, 4}}));
  EXPECT_EQ(rig.panel.ScrollBar1.Position(), 50);
  EXPECT_EQ(writes, (std::vector<uint32_t>{200u | (200u << 16)}));  // the bar did not move
}

TEST(Mode2, AMaximumLeftOfTheMiddleLeansLeft) {
  AnalysisRig rig;
  rig.SetFrame(11, 14, [](int x, int) { return (x == 3 ? 200 : 50) * 65793; });
  rig.SetMode(2);
  rig.AnalyseFrame();
  EXPECT_EQ(rig.panel.Series4.Points(), (QList<QPointF>{{2, 4}, {3, 4}}));
  // Weights 8.008 and 2.002: x = 0.2, e = (sin(-0.3 pi) + 1) / 2 = 0.0954915...
  EXPECT_EQ(rig.panel.ScrollBar1.Position(), 9);
  EXPECT_EQ(rig.volume.Word(), 361u | (38u << 16));
}

TEST(Mode3, RunsTheSweepAfterTheBandProfile) {
  AnalysisRig rig;
  rig.SetFrame(40, 30, [](int x, int y) { return (40 + x * y % 17) * 65793; });
  int calls = 0;
  rig.cues().BirdSweep = [&](const AnalysisResult&) {
    ++calls;
    EXPECT_EQ(rig.unit->BandHeight, 29 / 7);
    EXPECT_EQ(rig.panel.Series3.Count(), 40);
  };
  rig.SetMode(3);
  rig.AnalyseFrame();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rig.volume.Word(), kVolume300100);  // no balance in this mode
}

// A frame of one colour has no gradient: the scaling fails with GradMag all 0,
// after Bright and Series1 were refreshed; nothing after it changes.
TEST(GradientModes, UniformFrameFailsInTheScaleStep) {
  for (int mode = 1; mode <= 3; ++mode) {
    AnalysisRig rig;
    rig.SetGreyFrame(352, 288, 90);
    FillGrid(rig.unit->Bands, kSentinel);
    rig.MarkSeries();
    int sweeps = 0;
    rig.cues().BirdSweep = [&](const AnalysisResult&) { ++sweeps; };
    rig.SetMode(mode);
    RecordingMessages messages;
    EventGuard guard(messages);
    EXPECT_FALSE(guard.Run([&] { rig.AnalyseFrame(); }));
    EXPECT_EQ(messages.errors, QStringList{QStringLiteral("Invalid floating point operation.")}) << mode;
    EXPECT_EQ(rig.panel.Series1.Count(), 352);
    for (int x = 0; x <= 351; ++x)
      for (int y = 0; y <= 287; ++y) ASSERT_EQ(rig.unit->GradMag[x][y], 0.0);
    EXPECT_TRUE(AnalysisRig::IsMarked(rig.panel.Series2)) << mode;
    EXPECT_TRUE(AnalysisRig::IsMarked(rig.panel.Series3)) << mode;
    EXPECT_TRUE(AnalysisRig::IsMarked(rig.panel.Series4)) << mode;
    EXPECT_TRUE(GridIs(rig.unit->Bands, kSentinel));
    EXPECT_EQ(rig.volume.Word(), kVolume300100);
    EXPECT_FALSE(rig.Result().Completed(AnalysisStep::HalfMeans));
    EXPECT_EQ(sweeps, 0);
  }
}

// 2 to 7 rows: the gradient is fine, the band profile divides by BandHeight 0.
TEST(BandModes, TwoToSevenRowsFailInTheBandProfile) {
  struct Case {
    int mode;
    int height;
    bool columnsDiffer;  // decides GradX[0][0]
    const char* error;
  };
  const Case cases[] = {{2, 5, true, "Floating point division by zero."},
                        {3, 7, true, "Floating point division by zero."},
                        {2, 2, false, "Invalid floating point operation."},
                        {3, 4, false, "Invalid floating point operation."}};
  for (const Case& c : cases) {
    AnalysisRig rig;
    rig.SetFrame(30, c.height, [&](int x, int y) { return (c.columnsDiffer ? 20 + x : 20 + y) * 65793; });
    FillGrid(rig.unit->Bands, kSentinel);
    rig.MarkSeries();
    int sweeps = 0;
    rig.cues().BirdSweep = [&](const AnalysisResult&) { ++sweeps; };
    rig.SetMode(c.mode);
    RecordingMessages messages;
    EventGuard guard(messages);
    guard.Run([&] { rig.AnalyseFrame(); });
    EXPECT_EQ(messages.errors, QStringList{QLatin1String(c.error)}) << c.mode << "/" << c.height;
    EXPECT_EQ(rig.unit->BandCount, 7);
    EXPECT_EQ(rig.unit->BandHeight, 0);
    EXPECT_TRUE(GridIs(rig.unit->Bands, kSentinel));
    EXPECT_EQ(rig.panel.Series2.Count(), 30);  // the gradient step completed
    EXPECT_TRUE(AnalysisRig::IsMarked(rig.panel.Series3));
    EXPECT_TRUE(AnalysisRig::IsMarked(rig.panel.Series4));
    EXPECT_EQ(rig.volume.Word(), kVolume300100);
    EXPECT_EQ(sweeps, 0);
  }
}

TEST(GradientModes, OneColumnOrOneRowEndsThePassWithASizeError) {
  for (int mode = 1; mode <= 3; ++mode) {
    for (const auto& [width, height] : {std::pair{1, 288}, {352, 1}, {1, 1}}) {
      AnalysisRig rig;
      rig.SetFrame(width, height, [](int x, int y) { return (10 + x + y) * 65793; });
      rig.SetMode(mode);
      RecordingMessages messages;
      EventGuard guard(messages);
      guard.Run([&] { rig.AnalyseFrame(); });
      ASSERT_EQ(messages.errors.size(), 1);
      EXPECT_TRUE(messages.errors[0].startsWith(QStringLiteral("The frame is too small to analyse")))
          << messages.errors[0].toStdString();
      EXPECT_EQ(rig.volume.Word(), kVolume300100);
    }
  }
}

TEST(Mode0, OneColumnHasAnEmptyLeftPart) {
  AnalysisRig rig;
  rig.SetFrame(1, 10, [](int, int y) { return (10 + y) * 65793; });
  rig.SetMode(0);
  rig.AnalyseFrame();
  EXPECT_EQ(rig.Result().LeftMean, 0.0);
  EXPECT_NEAR(rig.Result().RightMean, 1.0, 1e-15);
  EXPECT_EQ(rig.panel.ScrollBar1.Position(), 100);  // all weight on the right
  EXPECT_EQ(rig.volume.Word(), 0u | (400u << 16));
}

}  // namespace
}  // namespace earsight::testing
