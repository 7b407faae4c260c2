#include "HalfMeans.h"

#include "core/Extended.h"

namespace earsight {

namespace {

// The mean of columns first..last, each cell divided by the rows and then by
// the part's columns, rounded to double after every addition, row by row.
double PartMean(const ValueGrid& grid, int32_t first, int32_t last, int32_t MaxY, Ext rows, Ext columns) {
  double mean = 0;
  for (int32_t y = 0; y <= MaxY; ++y) {
    for (int32_t x = first; x <= last; ++x) mean = static_cast<double>(mean + (grid[x][y] / rows) / columns);
  }
  return mean;
}

}  // namespace

void HalfMeans(const ValueGrid& grid, int32_t MaxX, int32_t MaxY, double& LeftMean, double& RightMean,
               PassWorkers* workers) {
  const int32_t s = MaxX / 2;  // C++ division truncates toward zero, even for MaxX = -1
  const Ext rows = static_cast<Ext>(MaxY) + 1;
  const Ext leftColumns = s;
  const Ext rightColumns = static_cast<Ext>(MaxX - s) + 1;
  if (workers != nullptr) {
    // Each mean is one chain of roundings, kept whole on one thread.
    workers->Split([&](int part) {
      if (part == 0) LeftMean = PartMean(grid, 0, s - 1, MaxY, rows, leftColumns);
      else RightMean = PartMean(grid, s, MaxX, MaxY, rows, rightColumns);
    });
    return;
  }
  double left = 0, right = 0;
  for (int32_t y = 0; y <= MaxY; ++y) {
    // Stepping through both parts side by side keeps the order of each while
    // the processor works on the two chains at once.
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
