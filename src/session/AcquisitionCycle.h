#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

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
//
// A handler whose grab would wait for its source's first frame returns to the
// event loop instead, and the rest of its steps, from the grab on, run at
// Resume, once the driver has told that the frame came or the wait ended. While
// one waits, the ticks falling due are dropped, and a click does what the user
// would expect of it then:
//  - a Stop acts at once and ends what it stops: Start/Stop during a run (its
//    waiting Start, tick or Once ends with it), Once/Stop of a waiting Once;
//  - the Stop of a Once that plays while a Start or tick waits acts at once;
//    it touches no capture;
//  - a click that would begin an acquisition (Once during a waiting Start or
//    tick, Start during a waiting Once) needs the same source, and runs once the
//    waiting handler has ended (TakeQueuedClick); one such click is kept, and a
//    Stop drops it with the handler it ends.
class AcquisitionCycle {
 public:
  // The handler waiting for its source's first frame.
  enum class Waiting { None, Start, Once, Tick };
  enum class Click { StartStop, OnceStop };

  AcquisitionCycle(MainPanel& panel, Unit1State& unit, CaptureDriver& driver, IntervalTimer& timer1,
                   AcquisitionSteps& steps, SessionState& state);
  AcquisitionCycle(const AcquisitionCycle&) = delete;
  AcquisitionCycle& operator=(const AcquisitionCycle&) = delete;

  void Button1Click();  // Start / Stop
  void Button2Click();  // Once / Stop
  void Timer1Timer();
  // Runs the rest of the waiting handler; nothing when none waits (a Stop
  // ended it meanwhile).
  void Resume();
  // Ends a waiting handler for good, without its rest or any capture call
  // (the session shuts down), and forgets a kept click.
  void Abandon();

  // The waiting handler can go on: its owner runs Resume as an event of its
  // own. Unset, Resume runs as soon as the driver tells.
  std::function<void()> OnReady;

  // The timer interval a time step gives: truncated, at least 1 ms.
  static uint32_t IntervalFor(double timeStep);
  Waiting Suspended() const { return waiting_; }
  // True while a handler waits: a tick falling due then is dropped.
  bool Busy() const { return waiting_ != Waiting::None; }
  // The click that came while a handler waited, to run now that it has ended.
  std::optional<Click> TakeQueuedClick();
  bool HasQueuedClick() const { return queued_.has_value(); }
  std::optional<Click> QueuedClick() const { return queued_; }

 private:
  bool OpenCaptureWindow();
  void CloseCaptureWindow();
  void SetRun(RunState run);
  void SetOnce(OnceState once);
  bool TramMode() const { return state_.mode != AnalysisMode::Birds; }
  // True when the grab must wait for the first frame: the handler is left
  // waiting, and its rest runs at Resume.
  bool WaitsForFirstFrame(Waiting handler);
  // Ends the waiting handler where it stands, as the click that stops it wants.
  void CancelWaiting();
  void Queue(Click click);
  // Each handler from its grab on.
  void StartFromGrab();
  void OnceFromGrab();
  void TickFromGrab();

  MainPanel& panel_;
  Unit1State& unit_;
  CaptureDriver& driver_;
  IntervalTimer& timer1_;
  AcquisitionSteps& steps_;
  SessionState& state_;
  Waiting waiting_ = Waiting::None;
  bool onceShared_ = false;  // the Once uses the run's capture window, and leaves it open
  std::optional<Click> queued_;
  // What the driver's call holds: a cycle that has gone is not called.
  std::shared_ptr<AcquisitionCycle*> self_ = std::make_shared<AcquisitionCycle*>(this);
};

}  // namespace earsight
