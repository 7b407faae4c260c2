#pragma once

#include <QSignalSpy>

#include "capture/GstCaptureDriver.h"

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
};

}  // namespace earsight::testing
