#pragma once

#include <QImage>
#include <QString>
#include <cstdint>

#include "FrameGrid.h"

namespace earsight {

// The main module's state: the frame, the six grids with the frame's extent,
// and the acquisition run. Allocated once for the run (about 5 MB of grids).
struct Unit1State {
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

  // The current frame; null until the main window is shown.
  QImage FrameBitmap;
  bool FrameBitmapCreated = false;
  // Whether the current run has a connected capture window.
  bool CaptureWnd = false;
};

}  // namespace earsight
