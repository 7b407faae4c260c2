#pragma once

#include <cstdint>

#include "PassWorkers.h"
#include "core/FrameGrid.h"

namespace earsight {

// The means of the left and the right part of the frame in grid. The split
// column s = MaxX / 2 belongs to the right part, so for 352 columns the left part
// has 175 and the right part 177. Each cell is divided by the number of rows and
// then by the columns of its part, and added straight into its mean, which is
// rounded to double after every addition, row by row. Fewer than three columns
// leave the left part empty (LeftMean 0); an empty frame gives 0 and 0.
// With workers, each mean is summed on a thread of its own.
void HalfMeans(const ValueGrid& grid, int32_t MaxX, int32_t MaxY, double& LeftMean, double& RightMean,
               PassWorkers* workers = nullptr);

}  // namespace earsight
