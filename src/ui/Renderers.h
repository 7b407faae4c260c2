#pragma once

#include <cstdint>

#include "core/FrameGrid.h"
#include "platform/Canvas.h"

namespace earsight {

// Where the band strips are painted: right of the frame image, level with it.
inline constexpr int kBandsLeft = 370;

// The grey level of a value in 0..1: Trunc(255 v), exactly (1 gives 255, and a
// value just below k / 255 gives k - 1, never k).
inline int GreyLevel(double v) {
  // The double product 255 v may round up onto the next integer g. Whether the
  // exact product lies below g is decided exactly: 256 v and 256 v - g are exact
  // in double precision, and 255 v < g exactly when 256 v - g < v.
  int g = static_cast<int>(255.0 * v);
  if (256.0 * v - g < v) --g;
  return g;
}

// Paints grid[x][y] over the frame image at (x, 300 + y) in grey.
void DrawGradient(const ValueGrid& grid, int32_t MaxX, int32_t MaxY, Canvas& canvas);

// Paints band k of the profile grid[x][k] as a strip of BandHeight + 1 rows at
// (370 + x, 300 + y) for the band's frame rows y; a boundary row shared by two
// bands shows the lower band.
void DrawBands(const ValueGrid& grid, int32_t BandCount, int32_t BandHeight, int32_t MaxX, Canvas& canvas);

}  // namespace earsight
