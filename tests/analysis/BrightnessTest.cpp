#include <gtest/gtest.h>

#include "AnalysisRig.h"
#include "analysis/Brightness.h"
#include "core/Errors.h"

namespace earsight::testing {
namespace {

// A uniform grey frame: its mean is summed from 101,376 equal terms, each rounded
// to extended precision and every partial sum to double, so the mean ends a
// little above the grey value and Bright a little below 1. The literals come
// from an exact rational model of those roundings, not from this program.
TEST(FrameMean, UniformGreyFrameIsSummedWithARoundingAtEveryStep) {
  AnalysisRig rig;
  rig.SetGreyFrame(352, 288, 128);
  const double M = FrameMean(rig.unit->Pixels, rig.unit->MaxX, rig.unit->MaxY);
  EXPECT_EQ(M, 0x1.0101000001649p+23);  // 8421504.000010626, the pixel being 8421504
  NormaliseBrightness(rig.unit->Pixels, rig.unit->MaxX, rig.unit->MaxY, M, rig.unit->Bright);
  for (int x = 0; x <= 351; ++x)
    for (int y = 0; y <= 287; ++y) ASSERT_EQ(rig.unit->Bright[x][y], 0x1.fffffffffd39bp-1) << x << "," << y;
}

TEST(FrameMean, PackedColourCountsBlue65536TimesRed) {
  AnalysisRig rig;
  rig.SetFrame(2, 1, [](int x, int) { return x == 0 ? 0x0000FF : 0xFF0000; });  // red, blue
  const double M = FrameMean(rig.unit->Pixels, rig.unit->MaxX, rig.unit->MaxY);
  EXPECT_EQ(M, (255.0 + 255.0 * 65536) / 2);
  NormaliseBrightness(rig.unit->Pixels, rig.unit->MaxX, rig.unit->MaxY, M, rig.unit->Bright);
  EXPECT_DOUBLE_EQ(rig.unit->Bright[1][0] / rig.unit->Bright[0][0], 65536.0);
}

TEST(FrameMean, EmptyFrameIsZeroAndWritesNothing) {
  AnalysisRig rig;
  FillGrid(rig.unit->Bright, kSentinel);
  rig.unit->MaxX = rig.unit->MaxY = -1;
  EXPECT_EQ(FrameMean(rig.unit->Pixels, -1, -1), 0.0);
  NormaliseBrightness(rig.unit->Pixels, -1, -1, 0.0, rig.unit->Bright);  // no cell, so no 0/0
  EXPECT_TRUE(GridIs(rig.unit->Bright, kSentinel));
}

TEST(AnalyseFrame, GreyFrameGivesGreyOverMeanAndProfileOfMiddleRow) {
  AnalysisRig rig;
  // Row y has grey level 10 + y % 200: a profile from any other row would differ.
  rig.SetFrame(352, 288, [](int, int y) { return (10 + y % 200) * 65793; });
  rig.SetMode(-1);
  rig.AnalyseFrame();
  // Rows 0-199 hold 10..209 and rows 200-287 hold 10..97: the grey levels sum to
  // 21900 + 4708 = 26608 over 288 rows, so the mean is 65793 × 26608 / 288 and
  // row 143 (level 153) is 153 × 288 / 26608 of it; summing 101376 cells leaves
  // a rounding of some 1e-14 of the mean.
  const double mean = 65793.0 * 26608.0 / 288.0;
  EXPECT_NEAR(FrameMean(rig.unit->Pixels, 351, 287), mean, mean * 1e-12);
  EXPECT_NEAR(rig.unit->Bright[5][143], 153.0 * 288.0 / 26608.0, 1e-12);
  const auto& points = rig.panel.Series1.Points();
  ASSERT_EQ(points.size(), 352);
  for (int x = 0; x <= 351; ++x) {
    ASSERT_EQ(points[x], QPointF(x, rig.unit->Bright[x][143])) << x;
  }
  EXPECT_NE(rig.unit->Bright[0][142], rig.unit->Bright[0][143]);
}

TEST(AnalyseFrame, ProfileRowIsHalfOfMaxYTruncated) {
  struct Case {
    int height;
    int row;
  };
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{4, 1}, Case{289, 144}}) {
    AnalysisRig rig;
    rig.SetFrame(3, c.height, [](int x, int y) { return 1 + x + 1000 * y; });
    rig.SetMode(-1);
    rig.AnalyseFrame();
    const auto& points = rig.panel.Series1.Points();
    ASSERT_EQ(points.size(), 3) << c.height;
    for (int x = 0; x < 3; ++x) EXPECT_EQ(points[x].y(), rig.unit->Bright[x][c.row]) << c.height;
  }
}

TEST(AnalyseFrame, NoModeSelectedStopsAfterTheProfile) {
  AnalysisRig rig;
  rig.SetFrame(20, 20, [](int x, int y) { return 100 + 7 * x + 3 * y; });
  FillGrid(rig.unit->GradX, kSentinel);
  FillGrid(rig.unit->GradMag, kSentinel);
  FillGrid(rig.unit->Bands, kSentinel);
  rig.MarkSeries();
  rig.SetMode(-1);
  rig.AnalyseFrame();
  EXPECT_EQ(rig.panel.Series1.Count(), 20);
  EXPECT_TRUE(AnalysisRig::IsMarked(rig.panel.Series2));
  EXPECT_TRUE(AnalysisRig::IsMarked(rig.panel.Series3));
  EXPECT_TRUE(AnalysisRig::IsMarked(rig.panel.Series4));
  EXPECT_TRUE(GridIs(rig.unit->GradX, kSentinel));
  EXPECT_TRUE(GridIs(rig.unit->GradMag, kSentinel));
  EXPECT_TRUE(GridIs(rig.unit->Bands, kSentinel));
  EXPECT_EQ(rig.volume.Word(), 300u | (100u << 16));
  EXPECT_EQ(rig.panel.ScrollBar1.Position(), 50);
  EXPECT_FALSE(rig.Result().Completed(AnalysisStep::HalfMeans));
}

// An all-black frame divides 0 by 0: the pass ends before any cell of Bright,
// any series, the balance bar or the volume changes, in every mode.
TEST(AnalyseFrame, AllBlackFrameIsAnInvalidOperationThatChangesNothing) {
  for (int mode = -1; mode <= 3; ++mode) {
    AnalysisRig rig;
    rig.SetGreyFrame(352, 288, 0);
    FillGrid(rig.unit->Bright, kSentinel);
    rig.MarkSeries();
    rig.SetMode(mode);
    try {
      rig.AnalyseFrame();
      ADD_FAILURE() << "mode " << mode << ": no error";
    } catch (const FloatError& e) {
      EXPECT_STREQ(e.what(), "Invalid floating point operation");
    }
    EXPECT_TRUE(GridIs(rig.unit->Bright, kSentinel)) << mode;
    for (const PlotSeries* series : {&rig.panel.Series1, &rig.panel.Series2, &rig.panel.Series3, &rig.panel.Series4})
      EXPECT_TRUE(AnalysisRig::IsMarked(*series)) << mode;
    EXPECT_EQ(rig.volume.Word(), 300u | (100u << 16)) << mode;
    EXPECT_EQ(rig.panel.ScrollBar1.Position(), 50) << mode;
  }
}

TEST(AnalyseFrame, EmptyFrameLeavesBrightAndEmptiesTheProfile) {
  AnalysisRig rig;
  FillGrid(rig.unit->Bright, kSentinel);
  rig.MarkSeries();
  rig.unit->MaxX = rig.unit->MaxY = -1;
  rig.SetMode(3);
  rig.AnalyseFrame();
  EXPECT_TRUE(GridIs(rig.unit->Bright, kSentinel));
  EXPECT_EQ(rig.panel.Series1.Count(), 0);
  // The gradient and the band profile cover no cell: their series are emptied.
  EXPECT_EQ(rig.panel.Series2.Count(), 0);
  EXPECT_EQ(rig.panel.Series3.Count(), 0);
  EXPECT_EQ(rig.unit->BandCount, 7);
  EXPECT_EQ(rig.unit->BandHeight, 0);
}

TEST(AnalyseFrame, RefusesAnExtentBeyondTheGrid) {
  AnalysisRig rig;
  rig.SetGreyFrame(10, 10, 50);
  rig.unit->MaxX = 353;
  EXPECT_THROW(rig.AnalyseFrame(), AppError);
}

}  // namespace
}  // namespace earsight::testing
