#pragma once

#include <cstdint>

#include "acquisition/FrameGrid.h"
#include "platform/PlotSeries.h"

namespace earsight {

// The columns of the largest (MaxCol) and the smallest (MinCol) value of band k
// of the profile. Comparisons are strict, so the leftmost of equal extremes wins
// and a flat band gives column 0 for both. Appends (MaxCol, k) and then
// (MinCol, k) to Series4.
void BandExtremes(const ValueGrid& Bands, int32_t MaxX, int32_t k, int32_t& MaxCol, int32_t& MinCol,
                  PlotSeries& Series4);

}  // namespace earsight
