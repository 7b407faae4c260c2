#pragma once

#include <cstdint>

#include "PassWorkers.h"
#include "core/Extended.h"
#include "core/FrameGrid.h"

namespace earsight {

// The mean of the packed colours over the frame. Each cell is divided by the
// number of columns and then by the number of rows at extended precision, and the
// running sum is rounded to double after every addition, row by row, so the same
// frame always gives the same bits. An empty frame gives 0.
// With workers and room for one extended value per cell, the worker divides
// the cells of the later rows ahead while the calling thread sums the earlier
// ones; the sum itself stays on the calling thread, in its order.
double FrameMean(const PixelGrid& Pixels, int32_t MaxX, int32_t MaxY, PassWorkers* workers = nullptr,
                 Ext* quotients = nullptr);

// Bright := Pixels / M over the frame, each quotient rounded once to double.
// M = 0 with a cell to divide raises FloatError before any cell is written.
// The columns are split over workers when given.
void NormaliseBrightness(const PixelGrid& Pixels, int32_t MaxX, int32_t MaxY, double M, ValueGrid& Bright,
                         PassWorkers* workers = nullptr);

}  // namespace earsight
