#include "AcquisitionCycle.h"

#include <cmath>
#include <limits>

namespace earsight {

namespace {

// Marks the cycle busy for the length of one handler, so that a tick falling due
// while a grab waits for its first frame is dropped instead of running inside it.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = false; }

 private:
  bool& busy_;
};

}  // namespace

AcquisitionCycle::AcquisitionCycle(MainPanel& panel, Unit1State& unit, CaptureDriver& driver,
                                   IntervalTimer& timer1, AcquisitionSteps& steps, SessionState& state)
    : panel_(panel), unit_(unit), driver_(driver), timer1_(timer1), steps_(steps), state_(state) {}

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

void AcquisitionCycle::Button1Click() {
  BusyScope busy(busy_);
  if (state_.run == RunState::Idle) {
    if (!unit_.CaptureWnd) OpenCaptureWindow();
    if (unit_.CaptureWnd) {
      SetRun(RunState::Repeating);
      timer1_.SetEnabled(true);
    }
    steps_.GrabFrame();
    steps_.LoadPixels();
    // A run's tram sound lasts as long as the run; a click that began none plays it once.
    steps_.PrepareCue(state_.run == RunState::Repeating ? CueLength::WholeRun : CueLength::Once);
    return;
  }
  SetRun(RunState::Idle);
  if (TramMode()) steps_.StopTramSound();
  timer1_.SetEnabled(false);
  CloseCaptureWindow();
}

void AcquisitionCycle::Button2Click() {
  BusyScope busy(busy_);
  if (state_.once == OnceState::Playing) {
    if (TramMode()) steps_.StopTramSound();
    SetOnce(OnceState::Ready);
    return;
  }
  // A repeating run's capture window is shared, and left connected for its ticks.
  const bool shared = state_.run == RunState::Repeating && unit_.CaptureWnd;
  if (shared || OpenCaptureWindow()) SetOnce(OnceState::Playing);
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
  if (!TramMode()) SetOnce(OnceState::Ready);
  if (!shared) CloseCaptureWindow();
}

void AcquisitionCycle::Timer1Timer() {
  if (busy_) return;
  BusyScope busy(busy_);
  const uint32_t interval = IntervalFor(panel_.DDSpinEdit2.Value());
  if (interval != timer1_.Interval()) timer1_.SetInterval(interval);
  steps_.GrabFrame();
  steps_.LoadPixels();
  steps_.AnalyseFrame();
}

}  // namespace earsight
