/*
 * Drives the capture, load, analyse and cue steps from two buttons and a timer. The button
 * captions are the state: each click handler reads its caption to decide between starting and
 * stopping. runOwnsWindow_ tells a single shot whether a repeating run already holds the capture
 * window, and busy_ makes ticks that arrive during a handler return at once.
 */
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
  // Clearing in the destructor also covers a step that throws; otherwise every later tick would be
  // dropped.
  ~BusyScope() { busy_ = false; }

 private:
  bool& busy_;
};

}  // namespace

AcquisitionCycle::AcquisitionCycle(MainPanel& panel, Unit1State& unit, CaptureDriver& driver,
                                   IntervalTimer& timer1, AcquisitionSteps& steps)
    : panel_(panel), unit_(unit), driver_(driver), timer1_(timer1), steps_(steps) {}

// 250.9 gives 250, while 0.4 and -3 give 1. The upper bound is tested before the cast because
// converting an out-of-range double to an integer is undefined.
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

void AcquisitionCycle::Button1Click() {
  BusyScope busy(busy_);
  if (panel_.Button1.Is("Start")) {
    if (!unit_.CaptureWnd) OpenCaptureWindow();
    if (unit_.CaptureWnd) {
      runOwnsWindow_ = true;
      panel_.Button1.SetCaption(QStringLiteral("Stop"));
      timer1_.SetEnabled(true);
    }
    // Without a capture window the caption stays Start and the timer stays off, but one frame is
    // still taken through these steps. Analysis is left to the ticks.
    steps_.GrabFrame();
    steps_.LoadPixels();
    steps_.PrepareCue();
    return;
  }
  panel_.Button1.SetCaption(QStringLiteral("Start"));
  if (panel_.AnalysisMode() != 3) steps_.StopTramSound();
  // The timer stops before the window closes, so that no tick grabs from a window that is gone.
  timer1_.SetEnabled(false);
  runOwnsWindow_ = false;
  CloseCaptureWindow();
}

void AcquisitionCycle::Button2Click() {
  BusyScope busy(busy_);
  // While the caption is not Once, a click only ends the sound and restores the caption; no frame
  // is taken.
  if (!panel_.Button2.Is("Once")) {
    if (panel_.AnalysisMode() != 3) steps_.StopTramSound();
    panel_.Button2.SetCaption(QStringLiteral("Once"));
    return;
  }
  // A repeating run's capture window is shared, and left connected for its ticks.
  const bool shared = runOwnsWindow_ && unit_.CaptureWnd;
  if (shared || OpenCaptureWindow()) panel_.Button2.SetCaption(QStringLiteral("Stop"));
  try {
    steps_.GrabFrame();
    steps_.SaveSnapshot();
    steps_.LoadPixels();
    steps_.AnalyseFrame();
    steps_.PrepareCue();
  } catch (...) {
    if (!shared) CloseCaptureWindow();
    throw;
  }
  // In the other modes the caption stays as it is, so that the next click stops the tram sound.
  if (panel_.AnalysisMode() == 3) panel_.Button2.SetCaption(QStringLiteral("Once"));
  if (!shared) CloseCaptureWindow();
}

void AcquisitionCycle::Timer1Timer() {
  if (busy_) return;
  BusyScope busy(busy_);
  // Read on every tick, so a time step edited during a run takes hold without a restart.
  const uint32_t interval = IntervalFor(panel_.DDSpinEdit2.Value());
  if (interval != timer1_.Interval()) timer1_.SetInterval(interval);
  steps_.GrabFrame();
  steps_.LoadPixels();
  steps_.AnalyseFrame();
}

}  // namespace earsight
