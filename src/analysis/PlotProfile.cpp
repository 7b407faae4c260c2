/*
 * Refills a chart series from one grid row; negative MaxX empties it.
 */
#include "PlotProfile.h"

namespace earsight {

void PlotProfile(PlotSeries& series, const ValueGrid& grid, int32_t MaxX, int32_t row) {
  series.Clear();
  for (int32_t x = 0; x <= MaxX; ++x) series.Append(x, grid[x][row]);
}

}  // namespace earsight
