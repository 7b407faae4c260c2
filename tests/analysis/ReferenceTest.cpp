// The routines step through their sums in the order that makes them fast (band
// columns four at a time, the two half means side by side). These tests hold
// them to plain loops that take every sum in its natural order, on random data
// and on widths that leave every remainder of those steps.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "AnalysisRig.h"
#include "analysis/Bands.h"
#include "analysis/HalfMeans.h"

namespace earsight::testing {
namespace {

void FillRandom(ValueGrid& grid, std::mt19937_64& random) {
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  for (int x = 0; x < ValueGrid::kColumns; ++x)
    for (int y = 0; y < ValueGrid::kRows; ++y) grid[x][y] = value(random);
}

TEST(Reference, BandProfileEqualsThePlainColumnSums) {
  std::mt19937_64 random(7);
  auto gradX = std::make_unique<ValueGrid>();
  auto bands = std::make_unique<ValueGrid>();
  auto plain = std::make_unique<ValueGrid>();
  for (const auto& [MaxX, MaxY] : {std::pair{352, 288}, {351, 287}, {350, 100}, {349, 7}, {4, 20}, {1, 13}}) {
    FillRandom(*gradX, random);
    int32_t count = 0, height = 0;
    ComputeBandProfile(*gradX, MaxX, MaxY, count, height, *bands);

    const int32_t h = MaxY / 7;
    double Max = 0, Min = 0;
    for (int k = 1; k <= 7; ++k) {
      for (int x = 0; x <= MaxX; ++x) {
        double sum = 0;
        for (int y = (k - 1) * h; y <= k * h; ++y) sum = static_cast<double>(sum + (*gradX)[x][y] / static_cast<long double>(h));
        (*plain)[x][k] = sum;
      }
    }
    for (int k = 1; k <= 7; ++k)
      for (int x = 0; x <= MaxX; ++x) {
        if ((*plain)[x][k] > Max) Max = (*plain)[x][k];
        if ((*plain)[x][k] < Min) Min = (*plain)[x][k];
      }
    for (int k = 1; k <= 7; ++k)
      for (int x = 0; x <= MaxX; ++x)
        (*plain)[x][k] = static_cast<double>(((*plain)[x][k] - static_cast<long double>(Min)) /
                                             (static_cast<long double>(Max) - Min));

    for (int k = 1; k <= 7; ++k)
      for (int x = 0; x <= MaxX; ++x) ASSERT_EQ((*bands)[x][k], (*plain)[x][k]) << MaxX << ": " << x << "," << k;
  }
}

TEST(Reference, HalfMeansEqualThePlainRowByRowSums) {
  std::mt19937_64 random(11);
  auto grid = std::make_unique<ValueGrid>();
  for (const auto& [MaxX, MaxY] : {std::pair{352, 288}, {351, 287}, {350, 5}, {2, 40}, {3, 3}}) {
    FillRandom(*grid, random);
    double left = 0, right = 0;
    HalfMeans(*grid, MaxX, MaxY, left, right);

    const int s = MaxX / 2;
    double plainLeft = 0, plainRight = 0;
    for (int y = 0; y <= MaxY; ++y)
      for (int x = 0; x <= MaxX; ++x) {
        const long double v = (*grid)[x][y];
        if (x < s) plainLeft = static_cast<double>(plainLeft + (v / (MaxY + 1)) / s);
        else plainRight = static_cast<double>(plainRight + (v / (MaxY + 1)) / (MaxX - s + 1));
      }
    EXPECT_EQ(left, plainLeft) << MaxX;
    EXPECT_EQ(right, plainRight) << MaxX;
  }
}

}  // namespace
}  // namespace earsight::testing
