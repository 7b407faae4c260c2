#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AnalysisRig.h"
#include "analysis/HalfMeans.h"

namespace earsight::testing {
namespace {

struct HalfMeansCase {
  const char* name;
  int MaxX;
  int MaxY;
  std::vector<double> columns;  // the value of every cell of each column
  double left;
  double right;
};

// Columns chosen so that every mean is exact: which columns fall in which part
// decides the result.
class HalfMeansTable : public ::testing::TestWithParam<HalfMeansCase> {};

TEST_P(HalfMeansTable, SplitsAtHalfOfMaxXWithTheSplitColumnOnTheRight) {
  const HalfMeansCase& c = GetParam();
  auto grid = std::make_unique<ValueGrid>();
  FillGrid(*grid, std::nan(""));  // cells outside the frame must not count
  for (int x = 0; x <= c.MaxX; ++x)
    for (int y = 0; y <= c.MaxY; ++y) (*grid)[x][y] = c.columns[x];
  double left = -1, right = -1;
  HalfMeans(*grid, c.MaxX, c.MaxY, left, right);
  EXPECT_EQ(left, c.left);
  EXPECT_EQ(right, c.right);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HalfMeansTable,
    ::testing::Values(
        // Five columns: s = 2, the middle column counts on the right.
        HalfMeansCase{"FiveColumns", 4, 0, {1, 2, 3, 6, 9}, 1.5, 6},
        HalfMeansCase{"FiveColumnsFourRows", 4, 3, {1, 2, 3, 6, 9}, 1.5, 6},
        HalfMeansCase{"FourColumns", 3, 1, {2, 3, 6, 9}, 2, 6},  // s = 1
        HalfMeansCase{"ThreeColumns", 2, 0, {5, 1, 2}, 5, 1.5},
        // One or two columns: s = 0, the left part is empty.
        HalfMeansCase{"TwoColumns", 1, 1, {4, 8}, 0, 6},
        HalfMeansCase{"OneColumn", 0, 0, {7}, 0, 7},
        HalfMeansCase{"Empty", -1, -1, {}, 0, 0}),
    [](const ::testing::TestParamInfo<HalfMeansCase>& info) { return std::string(info.param.name); });

// The capture frame: columns 0..174 on the left (175), 175..351 on the right (177).
TEST(HalfMeans, CaptureFrameSplitsAt175) {
  auto grid = std::make_unique<ValueGrid>();
  for (int x = 0; x <= 351; ++x)
    for (int y = 0; y <= 287; ++y) (*grid)[x][y] = x < 175 ? 1.0 : 0.0;
  double left = 0, right = 0;
  HalfMeans(*grid, 351, 287, left, right);
  EXPECT_NEAR(left, 1.0, 1e-11);  // 50,400 rounded additions
  EXPECT_EQ(right, 0.0);

  for (int y = 0; y <= 287; ++y) (*grid)[175][y] = 1.0;  // column 175 belongs to the right
  HalfMeans(*grid, 351, 287, left, right);
  EXPECT_NEAR(right, 1.0 / 177, 1e-14);
}

// A uniform Bright of the value a grey frame gives: the two means are the
// same number only up to rounding, and differ in their last bits (literals from
// an exact rational model of those roundings).
TEST(HalfMeans, UniformGridGivesEqualMeansOnlyUpToRounding) {
  auto grid = std::make_unique<ValueGrid>();
  for (int x = 0; x <= 351; ++x)
    for (int y = 0; y <= 287; ++y) (*grid)[x][y] = 0x1.fffffffffd39bp-1;
  double left = 0, right = 0;
  HalfMeans(*grid, 351, 287, left, right);
  EXPECT_EQ(left, 0x1.fffffffffbb14p-1);
  EXPECT_EQ(right, 0x1.fffffffffb51ap-1);
}

}  // namespace
}  // namespace earsight::testing
