#pragma once

#include <cstdint>

#include "AnalysisResult.h"
#include "core/FrameGrid.h"

namespace earsight {

// The columns of the largest (MaxCol) and the smallest (MinCol) value of band k
// of the profile, with those values. Comparisons are strict, so the leftmost of
// equal extremes wins and a flat band gives column 0 for both.
BandExtreme BandExtremes(const ValueGrid& Bands, int32_t MaxX, int32_t k);

}  // namespace earsight
