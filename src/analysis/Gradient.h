#pragma once

#include <cstdint>

#include "PassWorkers.h"
#include "core/FrameGrid.h"

namespace earsight {

// Raises AppError for a frame that has cells but fewer than 2 columns or 2 rows:
// the gradient copies its last column and row from their neighbours, which such
// a frame does not have. An empty frame passes.
void RequireGradientExtent(int32_t MaxX, int32_t MaxY);

// The forward differences of Bright along x (GradX) and y (GradY), the last
// column and row copied from the ones before, and their magnitude scaled so that
// its largest cell is exactly 1 (GradMag). Every value is evaluated at extended
// precision and rounded once when stored. A frame of one brightness has a largest
// magnitude of 0: the scaling then raises FloatError ("Invalid floating point
// operation") with GradMag all 0. A frame too small for it raises the error of
// RequireGradientExtent before any cell is read.
// The columns are split over workers when given.
void ComputeGradientGrids(const ValueGrid& Bright, int32_t MaxX, int32_t MaxY, ValueGrid& GradX, ValueGrid& GradY,
                          ValueGrid& GradMag, PassWorkers* workers = nullptr);

}  // namespace earsight
