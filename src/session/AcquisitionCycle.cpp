/*
 * Turns the two button clicks and the timer's ticks into runs of the grab, load, analyse and cue
 * steps, keeping run state, captions and capture window in line. Each entry point sets its state
 * first and leaves the steps to a FromGrab method. If the driver says a grab would wait, that
 * second half is parked in waiting_ and Resume runs it later; clicks that come meanwhile either
 * cancel it or are queued.
 */
#include "AcquisitionCycle.h"

#include <cmath>
#include <limits>
#include <utility>

namespace earsight {

AcquisitionCycle::AcquisitionCycle(MainPanel& panel, Unit1State& unit, CaptureDriver& driver,
                                   IntervalTimer& timer1, AcquisitionSteps& steps, SessionState& state)
    : panel_(panel), unit_(unit), driver_(driver), timer1_(timer1), steps_(steps), state_(state) {}

// Whole part of the field's value, at least 1: 40.7 gives 40, 0.5 and -3 give 1. The upper limit
// is checked before the cast, which is undefined for a double out of range.
uint32_t AcquisitionCycle::IntervalFor(double timeStep) {
  const double truncated = std::trunc(timeStep);
  if (!(truncated >= 1)) return 1;  // also catches NaN
  if (truncated >= std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(truncated);
}

bool AcquisitionCycle::OpenCaptureWindow() {
  unit_.CaptureWnd = driver_.CreateWindow();
  if (unit_.CaptureWnd) driver_.Connect(0);
  return unit_.CaptureWnd;
}

void AcquisitionCycle::CloseCaptureWindow() {
  if (!unit_.CaptureWnd) return;
  driver_.Disconnect();
  driver_.DestroyWindow();
  unit_.CaptureWnd = false;
}

void AcquisitionCycle::SetRun(RunState run) {
  state_.run = run;
  panel_.Button1.SetCaption(Button1Caption(run));
}

void AcquisitionCycle::SetOnce(OnceState once) {
  state_.once = once;
  panel_.Button2.SetCaption(Button2Caption(once));
}

// True means the rest of the handler is parked and the caller must not grab. With no capture
// window it is false, so the steps run at once. The callback holds only a weak pointer, so a frame
// that comes after this object is gone does nothing.
bool AcquisitionCycle::WaitsForFirstFrame(Waiting handler) {
  if (!unit_.CaptureWnd || !driver_.GrabWouldWait()) return false;
  waiting_ = handler;
  driver_.AwaitFirstFrame([self = std::weak_ptr<AcquisitionCycle*>(self_)] {
    const std::shared_ptr<AcquisitionCycle*> cycle = self.lock();
    if (!cycle) return;
    if ((*cycle)->OnReady) (*cycle)->OnReady();
    else (*cycle)->Resume();
  });
  return true;
}

// waiting_ is cleared before the handler runs, so a second call, or one after a cancel, finds None
// and does nothing.
void AcquisitionCycle::Resume() {
  switch (std::exchange(waiting_, Waiting::None)) {
    case Waiting::None: return;
    case Waiting::Start: return StartFromGrab();
    case Waiting::Once: return OnceFromGrab();
    case Waiting::Tick: return TickFromGrab();
  }
}

void AcquisitionCycle::CancelWaiting() {
  // A Once that never grabbed gives back its own capture window, as its end would.
  if (waiting_ == Waiting::Once) {
    if (!onceShared_) CloseCaptureWindow();
    SetOnce(OnceState::Ready);
  }
  waiting_ = Waiting::None;
  queued_.reset();
}

// Unlike CancelWaiting, leaves window and captions as they are.
void AcquisitionCycle::Abandon() {
  waiting_ = Waiting::None;
  queued_.reset();
}

// The first click queued wins; later ones are dropped until it is taken.
void AcquisitionCycle::Queue(Click click) {
  if (!queued_) queued_ = click;
}

std::optional<AcquisitionCycle::Click> AcquisitionCycle::TakeQueuedClick() {
  if (Busy()) return std::nullopt;
  return std::exchange(queued_, std::nullopt);
}

void AcquisitionCycle::Button1Click() {
  if (Busy()) {
    if (state_.run != RunState::Repeating) return Queue(Click::StartStop);
    CancelWaiting();  // the Stop below ends the run the waiting handler was part of
  }
  if (state_.run == RunState::Idle) {
    if (!unit_.CaptureWnd) OpenCaptureWindow();
    if (unit_.CaptureWnd) {
      SetRun(RunState::Repeating);
      timer1_.SetEnabled(true);
    }
    // Run and timer are already set here, so a click during the wait finds a repeating run and
    // stops it.
    if (!WaitsForFirstFrame(Waiting::Start)) StartFromGrab();
    return;
  }
  SetRun(RunState::Idle);
  if (TramMode()) steps_.StopTramSound();
  timer1_.SetEnabled(false);
  CloseCaptureWindow();
}

void AcquisitionCycle::StartFromGrab() {
  steps_.GrabFrame();
  steps_.LoadPixels();
  // A run's tram sound lasts as long as the run; a click that began none plays it once.
  steps_.PrepareCue(state_.run == RunState::Repeating ? CueLength::WholeRun : CueLength::Once);
}

void AcquisitionCycle::Button2Click() {
  if (Busy() && state_.once != OnceState::Playing) return Queue(Click::OnceStop);
  if (state_.once == OnceState::Playing) {
    if (waiting_ == Waiting::Once) CancelWaiting();
    if (TramMode()) steps_.StopTramSound();
    SetOnce(OnceState::Ready);
    return;
  }
  // A repeating run's capture window is shared, and left connected for its ticks.
  onceShared_ = state_.run == RunState::Repeating && unit_.CaptureWnd;
  if (onceShared_ || OpenCaptureWindow()) SetOnce(OnceState::Playing);
  if (!WaitsForFirstFrame(Waiting::Once)) OnceFromGrab();
}

void AcquisitionCycle::OnceFromGrab() {
  const bool shared = onceShared_;
  try {
    steps_.GrabFrame();
    steps_.SaveSnapshot();
    steps_.LoadPixels();
    steps_.AnalyseFrame();
    // During a run its ticks go on steering the sound, which must last as long.
    steps_.PrepareCue(state_.run == RunState::Repeating ? CueLength::WholeRun : CueLength::Once);
  } catch (...) {
    if (!shared) CloseCaptureWindow();
    throw;
  }
  // In tram mode the state stays Playing, so the next click takes the stop branch of Button2Click.
  if (!TramMode()) SetOnce(OnceState::Ready);
  if (!shared) CloseCaptureWindow();
}

void AcquisitionCycle::Timer1Timer() {
  if (Busy()) return;
  // Read anew on each tick that isn't skipped, so a changed field takes effect without restarting
  // the run.
  const uint32_t interval = IntervalFor(panel_.DDSpinEdit2.Value());
  if (interval != timer1_.Interval()) timer1_.SetInterval(interval);
  if (!WaitsForFirstFrame(Waiting::Tick)) TickFromGrab();
}

// Prepares no cue: StartFromGrab did so for the whole run.
void AcquisitionCycle::TickFromGrab() {
  steps_.GrabFrame();
  steps_.LoadPixels();
  steps_.AnalyseFrame();
}

}  // namespace earsight
