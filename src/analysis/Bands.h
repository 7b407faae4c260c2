#pragma once

#include <cstdint>

#include "PassWorkers.h"
#include "core/FrameGrid.h"

namespace earsight {

inline constexpr int32_t kBandCount = 7;

// The band profile: the frame is cut into BandCount = 7 bands of BandHeight =
// MaxY / 7 rows plus the boundary row below (shared with the next band), and
// Bands[x][k], for band k = 1..7, is the sum over the band's rows of GradX[x][y]
// / BandHeight, rounded to double after every addition. The profile is then
// rescaled from its range (which always contains 0) into 0..1, unless it is all 0.
// BandCount and BandHeight are set first; a frame of 2 to 7 rows has BandHeight 0,
// and the first term raises FloatError with Bands unchanged.
// Each column's sums stay on one thread; the columns are split over workers
// when given.
void ComputeBandProfile(const ValueGrid& GradX, int32_t MaxX, int32_t MaxY, int32_t& BandCount, int32_t& BandHeight,
                        ValueGrid& Bands, PassWorkers* workers = nullptr);

}  // namespace earsight
