#include "HalfMeans.h"

namespace earsight {

void HalfMeans(const ValueGrid& grid, int32_t MaxX, int32_t MaxY, double& LeftMean, double& RightMean) {
  const int32_t s = MaxX / 2;  // C++ division truncates toward zero, even for MaxX = -1
  double left = 0, right = 0;
  const long double rows = static_cast<long double>(MaxY) + 1;
  const long double leftColumns = s;
  const long double rightColumns = static_cast<long double>(MaxX - s) + 1;
  for (int32_t y = 0; y <= MaxY; ++y) {
    // The two sums are independent, so each row's left part can be summed
    // before its right part without changing either sum's order.
    for (int32_t x = 0; x < s; ++x) {
      left = static_cast<double>(left + (grid[x][y] / rows) / leftColumns);
    }
    for (int32_t x = s; x <= MaxX; ++x) {
      right = static_cast<double>(right + (grid[x][y] / rows) / rightColumns);
    }
  }
  LeftMean = left;
  RightMean = right;
}

}  // namespace earsight
