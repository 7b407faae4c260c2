#pragma once

#include "Unit1State.h"
#include "platform/Canvas.h"

namespace earsight {

inline constexpr int kFrameLeft = 0;
inline constexpr int kFrameTop = 300;

// Puts FrameBitmap's colours into Pixels, setting MaxX and MaxY, and shows the
// frame at (0, 300) on the canvas. The colours come from the frame itself, as
// the canvas shows an opaque picture; one with an alpha channel counts as
// opaque. A frame larger than the grid is scaled down to fit, keeping its
// aspect ratio.
void LoadPixels(Unit1State& unit, Canvas& canvas);

}  // namespace earsight
