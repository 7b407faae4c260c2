#pragma once

#include <QImage>
#include <QString>

#include "core/FrameGrids.h"

namespace earsight {

// The main module's state: the frame grids with the frame's extent, and the
// acquisition run. Allocated once for the run (about 5 MB of grids).
struct Unit1State : FrameGrids {
  // The current frame; null until the main window is shown.
  QImage FrameBitmap;
  bool FrameBitmapCreated = false;
  // Whether the current run has a connected capture window.
  bool CaptureWnd = false;
};

}  // namespace earsight
