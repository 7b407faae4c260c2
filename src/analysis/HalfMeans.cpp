#include "HalfMeans.h"

#include "core/Extended.h"

namespace earsight {

void HalfMeans(const ValueGrid& grid, int32_t MaxX, int32_t MaxY, double& LeftMean, double& RightMean) {
  const int32_t s = MaxX / 2;  // C++ division truncates toward zero, even for MaxX = -1
  double left = 0, right = 0;
  const Ext rows = static_cast<Ext>(MaxY) + 1;
  const Ext leftColumns = s;
  const Ext rightColumns = static_cast<Ext>(MaxX - s) + 1;
  for (int32_t y = 0; y <= MaxY; ++y) {
    // Each mean is a chain of roundings taken in its own order, row by row and
    // left to right. Stepping through both parts side by side keeps that order
    // for each while the processor works on the two chains at once.
    int32_t x = 0;
    for (; x < s; ++x) {
      left = static_cast<double>(left + (grid[x][y] / rows) / leftColumns);
      right = static_cast<double>(right + (grid[s + x][y] / rows) / rightColumns);
    }
    for (x += s; x <= MaxX; ++x) right = static_cast<double>(right + (grid[x][y] / rows) / rightColumns);
  }
  LeftMean = left;
  RightMean = right;
}

}  // namespace earsight
