#pragma once

#include "Unit1State.h"
#include "platform/Canvas.h"

namespace earsight {

inline constexpr int kFrameLeft = 0;
inline constexpr int kFrameTop = 300;

// Draws FrameBitmap at (0, 300) on the canvas and reads the shown colours back
// into Pixels, setting MaxX and MaxY. A frame larger than the grid is scaled down
// to fit, keeping its aspect ratio.
void LoadPixels(Unit1State& unit, Canvas& canvas);

}  // namespace earsight
