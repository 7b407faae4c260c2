#pragma once

#include <cstdio>

#include "platform/CaptureDriver.h"
#include "platform/MessageSink.h"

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

// Messages the windows would show in boxes go to stderr.
class StderrMessages : public MessageSink {
 public:
  void ShowError(const QString& message) override { std::fprintf(stderr, "earsight: %s\n", qPrintable(message)); }
  void ShowMessage(const QString& message) override { ShowError(message); }
};

}  // namespace earsight
