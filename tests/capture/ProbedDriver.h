#pragma once

#include <QSignalSpy>

#include "capture/GstCaptureDriver.h"
#include "support/EventLoop.h"

namespace earsight::testing {

// Far beyond what any step takes on a loaded machine; only a fault reaches them.
constexpr int kPatienceMs = 60000;

// A driver without a capture window, as the headless commands use it, with
// what it told.
struct ProbedDriver {
  explicit ProbedDriver(const QString& argument) : driver(SourceFromArgument(argument)) {}
  GstCaptureDriver driver;
  QSignalSpy lost{&driver, &GstCaptureDriver::sourceLost};
  QSignalSpy recovered{&driver, &GstCaptureDriver::sourceRecovered};
  bool GrabsAFrame() { return driver.Grab() == 1; }
  // A grab as the acquisition makes it: one that would wait for the first
  // frame first serves the events until the driver tells that it may go on;
  // -1 when it never tells.
  int GrabWhenReady() {
    if (driver.GrabWouldWait()) {
      bool ready = false;
      driver.AwaitFirstFrame([&ready] { ready = true; });
      if (!SpinUntil([&ready] { return ready; }, kPatienceMs)) return -1;
    }
    return driver.Grab();
  }
};

}  // namespace earsight::testing
