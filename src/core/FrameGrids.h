#pragma once

#include <cstdint>

#include "FrameGrid.h"

namespace earsight {

// The frame's pixels and the grids derived from them, with the frame's extent:
// what the read-out writes and the analysis reads and writes. About 5 MB, so it
// is allocated once for the run.
struct FrameGrids {
  PixelGrid Pixels;
  ValueGrid Bright;
  ValueGrid GradX;
  ValueGrid GradY;
  ValueGrid GradMag;
  ValueGrid Bands;
  int32_t MaxX = 0;
  int32_t MaxY = 0;
  int32_t BandCount = 0;
  int32_t BandHeight = 0;
};

}  // namespace earsight
