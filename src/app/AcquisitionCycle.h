#pragma once

#include <cstdint>

#include "AcquisitionSteps.h"
#include "acquisition/MainPanel.h"
#include "acquisition/Unit1State.h"
#include "platform/CaptureDriver.h"
#include "platform/IntervalTimer.h"

namespace earsight {

// The Once, Start/Stop and timer handlers of the main window. Button captions
// carry the state of the cycle; the timer runs exactly while a repeating run does.
class AcquisitionCycle {
 public:
  AcquisitionCycle(MainPanel& panel, Unit1State& unit, CaptureDriver& driver, IntervalTimer& timer1,
                   AcquisitionSteps& steps);

  void Button1Click();  // Start / Stop
  void Button2Click();  // Once / Stop
  void Timer1Timer();

  // The timer interval a time step gives: truncated, at least 1 ms.
  static uint32_t IntervalFor(double timeStep);
  // True while a repeating run holds the capture window.
  bool RunActive() const { return runOwnsWindow_; }

 private:
  bool OpenCaptureWindow();
  void CloseCaptureWindow();

  MainPanel& panel_;
  Unit1State& unit_;
  CaptureDriver& driver_;
  IntervalTimer& timer1_;
  AcquisitionSteps& steps_;
  bool runOwnsWindow_ = false;
  bool busy_ = false;
};

}  // namespace earsight
