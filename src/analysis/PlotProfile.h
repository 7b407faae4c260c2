#pragma once

#include <cstdint>

#include "acquisition/FrameGrid.h"
#include "platform/PlotSeries.h"

namespace earsight {

// Replaces the points of series with (x, grid[x][row]) for x = 0..MaxX.
void PlotProfile(PlotSeries& series, const ValueGrid& grid, int32_t MaxX, int32_t row);

}  // namespace earsight
