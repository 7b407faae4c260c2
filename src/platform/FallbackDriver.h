#pragma once

#include "CaptureDriver.h"

namespace earsight {

// The capture window exists but never has a frame, so every grab loads the
// fallback frame and the timer still runs (a driver without a window would
// keep Start from starting it).
class FallbackDriver : public CaptureDriver {
 public:
  bool CreateWindow() override { return true; }
  void DestroyWindow() override {}
  void Connect(int) override {}
  void Disconnect() override {}
  int Grab() override { return 0; }
  int Copy() override { return 0; }
  bool TakeFrame(QImage&) override { return false; }
};

}  // namespace earsight
