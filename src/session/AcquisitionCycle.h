#pragma once

#include <cstdint>

#include "AcquisitionSteps.h"
#include "SessionState.h"
#include "acquisition/MainPanel.h"
#include "acquisition/Unit1State.h"
#include "platform/CaptureDriver.h"
#include "platform/IntervalTimer.h"

namespace earsight {

// The Once, Start/Stop and timer handlers of the main window. The state decides
// each branch and the button captions follow it; the timer runs exactly while a
// repeating run does.
class AcquisitionCycle {
 public:
  AcquisitionCycle(MainPanel& panel, Unit1State& unit, CaptureDriver& driver, IntervalTimer& timer1,
                   AcquisitionSteps& steps, SessionState& state);

  void Button1Click();  // Start / Stop
  void Button2Click();  // Once / Stop
  void Timer1Timer();

  // The timer interval a time step gives: truncated, at least 1 ms.
  static uint32_t IntervalFor(double timeStep);
  // True inside a handler: a tick falling due then is dropped.
  bool Busy() const { return busy_; }

 private:
  bool OpenCaptureWindow();
  void CloseCaptureWindow();
  void SetRun(RunState run);
  void SetOnce(OnceState once);
  bool TramMode() const { return state_.mode != AnalysisMode::Birds; }

  MainPanel& panel_;
  Unit1State& unit_;
  CaptureDriver& driver_;
  IntervalTimer& timer1_;
  AcquisitionSteps& steps_;
  SessionState& state_;
  bool busy_ = false;
};

}  // namespace earsight
