#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AnalysisRig.h"
#include "analysis/BandExtremes.h"
#include "analysis/Bands.h"
#include "core/Errors.h"

namespace earsight::testing {
namespace {

// Runs the band step on a GradX set cell by cell; Bands is marked everywhere.
template <typename GradXOf>
void RunBands(AnalysisRig& rig, int MaxX, int MaxY, GradXOf gradX) {
  FillGrid(rig.unit->GradX, 0.0);
  FillGrid(rig.unit->Bands, kSentinel);
  rig.unit->MaxX = MaxX;
  rig.unit->MaxY = MaxY;
  for (int x = 0; x <= MaxX; ++x)
    for (int y = 0; y <= MaxY; ++y) rig.unit->GradX[x][y] = gradX(x, y);
  rig.ComputeBands();
}

// With MaxY = 7 every band is BandHeight = 1 row plus its boundary row: band k
// sums GradX over rows k - 1 and k. GradX is set per row (same in every column
// but the last), so each case is a profile of 7 values before rescaling.
struct RescaleCase {
  const char* name;
  std::vector<double> rows;   // GradX of rows 0..7 in columns 0 and 1
  std::vector<double> bands;  // Bands[x][1..7] after rescaling
};

class BandRescale : public ::testing::TestWithParam<RescaleCase> {};

TEST_P(BandRescale, MapsTheRangeIncludingZeroOntoZeroToOne) {
  const RescaleCase& c = GetParam();
  AnalysisRig rig;
  RunBands(rig, 2, 7, [&](int x, int y) { return x < 2 ? c.rows[y] : 0.0; });
  EXPECT_EQ(rig.unit->BandCount, 7);
  EXPECT_EQ(rig.unit->BandHeight, 1);
  for (int k = 1; k <= 7; ++k) {
    EXPECT_EQ(rig.unit->Bands[0][k], c.bands[k - 1]) << "band " << k;
    EXPECT_EQ(rig.unit->Bands[1][k], c.bands[k - 1]) << "band " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BandRescale,
    ::testing::Values(
        // Sums 1,2,4,4,2,1,0 (and 0 in column 2): all >= 0, divided by Max = 4.
        RescaleCase{"AllNonNegative", {1, 0, 2, 2, 2, 0, 1, -1}, {0.25, 0.5, 1, 1, 0.5, 0.25, 0}},
        // Sums -1,-2,-4,-4,-2,-1,0: all <= 0, Max stays 0, (v - Min) / -Min.
        RescaleCase{"AllNonPositive", {-1, 0, -2, -2, -2, 0, -1, 1}, {0.75, 0.5, 0, 0, 0.5, 0.75, 1}},
        // Sums 3,1,-1,-1,1,3,4 and 0: the most negative becomes 0, the largest 1,
        // and 0 becomes 1 / 5.
        RescaleCase{"MixedSigns", {2, 1, 0, -1, 0, 1, 2, 2}, {0.8, 0.4, 0, 0, 0.4, 0.8, 1}},
        // A row of every band's boundary counts in both bands it joins.
        RescaleCase{"BoundaryRowCountsTwice", {0, 0, 0, 8, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<RescaleCase>& info) { return std::string(info.param.name); });

TEST(ComputeBands, CaptureFrameBandsAre42RowsOver41) {
  AnalysisRig rig;
  // GradX 41 on rows 41 (boundary of bands 1 and 2) and 287 (last row of band 7),
  // 1 elsewhere in column 3; 0 in the other columns.
  RunBands(rig, 351, 287, [](int x, int y) { return x != 3 ? 0.0 : (y == 41 || y == 287 ? 41.0 : 1.0); });
  EXPECT_EQ(rig.unit->BandHeight, 41);
  // Column 3: bands 1, 2 and 7 hold 41 terms of 1/41 and one of 1 (about 2),
  // the others 42 terms of 1/41; rescaled by the largest.
  const ValueGrid& bands = rig.unit->Bands;
  EXPECT_EQ(std::max({bands[3][1], bands[3][2], bands[3][7]}), 1.0);
  for (int k : {1, 2, 7}) EXPECT_NEAR(bands[3][k], 1.0, 1e-15) << k;
  for (int k : {3, 4, 5, 6}) EXPECT_NEAR(bands[3][k], (42.0 / 41) / 2, 1e-15) << k;
  EXPECT_EQ(bands[0][4], 0.0);
  // Series3 plots band 3 (7 / 2), not band 4.
  ASSERT_EQ(rig.panel.Series3.Count(), 352);
  for (int x = 0; x <= 351; ++x) EXPECT_EQ(rig.panel.Series3.Points()[x], QPointF(x, rig.unit->Bands[x][3]));
  // Cells beyond the profile stay as they were: rows 0 and 8.., columns 352.
  EXPECT_EQ(rig.unit->Bands[3][0], kSentinel);
  EXPECT_EQ(rig.unit->Bands[3][8], kSentinel);
  EXPECT_EQ(rig.unit->Bands[352][1], kSentinel);
}

TEST(ComputeBands, TheLastRowOfA289RowFrameBelongsToNoBand) {
  AnalysisRig rig;
  rig.panel.canvas.Row(300 + 288)[370] = qRgb(1, 2, 3);
  RunBands(rig, 352, 288, [](int, int y) { return y == 288 ? 5.0 : 0.0; });
  EXPECT_EQ(rig.unit->BandHeight, 41);
  for (int x = 0; x <= 352; ++x)
    for (int k = 1; k <= 7; ++k) ASSERT_EQ(rig.unit->Bands[x][k], 0.0);  // all 0: not rescaled
  EXPECT_EQ(rig.panel.canvas.Pixel(370, 300), 0u);                     // black strips
  EXPECT_EQ(rig.panel.canvas.Pixel(370, 300 + 288), Canvas::FromQRgb(qRgb(1, 2, 3)));
  for (const QPointF& p : rig.panel.Series3.Points()) EXPECT_EQ(p.y(), 0.0);
}

// 2 to 7 rows give BandHeight 0: the first term, GradX[0][0] / 0, fails.
TEST(ComputeBands, TwoToSevenRowsFailOnTheFirstTermAndChangeNothing) {
  struct Case {
    int MaxY;
    double gradX00;
    const char* message;
  };
  const Case cases[] = {{1, 0.5, "Floating point division by zero"},
                        {6, -2.0, "Floating point division by zero"},
                        {3, 0.0, "Invalid floating point operation"}};
  for (const Case& c : cases) {
    AnalysisRig rig;
    rig.panel.Series3.Append(-7, -7);
    rig.panel.canvas.TakeDirty();
    try {
      RunBands(rig, 9, c.MaxY, [&](int x, int y) { return x == 0 && y == 0 ? c.gradX00 : 1.0; });
      ADD_FAILURE() << c.MaxY << ": no error";
    } catch (const FloatError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.MaxY;
    }
    EXPECT_EQ(rig.unit->BandCount, 7);
    EXPECT_EQ(rig.unit->BandHeight, 0);
    EXPECT_TRUE(GridIs(rig.unit->Bands, kSentinel));
    EXPECT_TRUE(AnalysisRig::IsMarked(rig.panel.Series3));
    EXPECT_TRUE(rig.panel.canvas.TakeDirty().isEmpty());
  }
}

TEST(ComputeBands, EmptyFrameSumsNothingAndEmptiesItsSeries) {
  AnalysisRig rig;
  rig.panel.Series3.Append(1, 1);
  RunBands(rig, -1, -1, [](int, int) { return 0.0; });
  EXPECT_EQ(rig.unit->BandCount, 7);
  EXPECT_EQ(rig.unit->BandHeight, 0);
  EXPECT_TRUE(GridIs(rig.unit->Bands, kSentinel));
  EXPECT_EQ(rig.panel.Series3.Count(), 0);
}

struct ExtremesCase {
  const char* name;
  std::vector<double> band;
  int maxCol;
  int minCol;
};

class BandExtremesTable : public ::testing::TestWithParam<ExtremesCase> {};

TEST_P(BandExtremesTable, FindsTheLeftmostExtremesAndMarksThem) {
  const ExtremesCase& c = GetParam();
  AnalysisRig rig;
  const int MaxX = static_cast<int>(c.band.size()) - 1;
  for (int x = 0; x <= MaxX; ++x) rig.unit->Bands[x][5] = c.band[x];
  rig.panel.Series4.Append(2, 9);
  const BandExtreme extreme = BandExtremes(rig.unit->Bands, MaxX, 5);
  EXPECT_EQ(extreme.MaxCol, c.maxCol);
  EXPECT_EQ(extreme.MinCol, c.minCol);
  EXPECT_EQ(extreme.maxValue, c.band[c.maxCol]);
  EXPECT_EQ(extreme.minValue, c.band[c.minCol]);
  // The window marks both points, added to what was there, at the band's height.
  rig.presenter.ShowSweepBand(5, extreme);
  const QList<QPointF>& points = rig.panel.Series4.Points();
  EXPECT_EQ(points.size(), 3);
  EXPECT_TRUE(points.contains(QPointF(2, 9)));
  EXPECT_TRUE(points.contains(QPointF(c.maxCol, 5)));
  EXPECT_TRUE(points.contains(QPointF(c.minCol, 5)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BandExtremesTable,
    ::testing::Values(ExtremesCase{"Flat", {0.5, 0.5, 0.5, 0.5}, 0, 0},
                      ExtremesCase{"AllZero", {0, 0, 0}, 0, 0},
                      ExtremesCase{"EqualMaximaAndMinima", {0.5, 1, 0, 1, 0, 0.5}, 1, 2},
                      ExtremesCase{"MaximumAtTheRightEdge", {0.2, 0.1, 0.3, 1}, 3, 1},
                      ExtremesCase{"MinimumAtTheRightEdge", {0.2, 0.9, 0.3, 0}, 1, 3},
                      ExtremesCase{"OneColumn", {0.7}, 0, 0}),
    [](const ::testing::TestParamInfo<ExtremesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace earsight::testing
