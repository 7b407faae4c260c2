#include "Session.h"

#include <utility>

#include "cue/WaveVolumeAccess.h"

namespace earsight {

Session::Session(const SessionOptions& options, QObject* parent)
    : QObject(parent),
      guard_(*options.messages),
      sound_(*options.audioBackend, *options.messages, options.waveOut),
      driver_(*options.driver),
      pipeline_(driver_, options.snapshotDir, balance_, sound_, panel_, state_),
      cycle_(panel_, pipeline_.frame(), driver_, timer1_, pipeline_, state_) {
  state_.mode = ModeFromIndex(panel_.AnalysisMode());
  panel_.DDSpinEdit1.OnChange = [this] { balance_.DDSpinEdit1Change(); };
  panel_.ScrollBar1.OnChange = [this] { balance_.ScrollBar1Change(); };
  panel_.ComboBox1.OnChange = [this] { SetMode(ModeFromIndex(panel_.AnalysisMode())); };
  sound_.volume().OnWritten = [this](uint32_t word) { emit volumeWritten(word); };
  balance_.OnUserVolume = [this](uint32_t word) { emit userVolumeSet(word); };
  guard_.OnError = [this](const QString& message) { emit errorRaised(message); };
  timer1_.OnTimer = [this] {
    if (cycle_.Busy()) return;  // the cycle would drop it: no tick
    guard_.Run([this] { Timer1Timer(); });
    if (!waitingEvent_) emit tickDone();  // else when its rest has run
  };
  cycle_.OnReady = [this] { ResumeWaitingEvent(); };
  driver_.OnSourceLost = [this](const SourceLoss& loss) { emit sourceLost(loss); };
  driver_.OnSourceRecovered = [this] { emit sourceRecovered(); };
  WireSignals();
}

void Session::WireSignals() {
  connect(&pipeline_, &FramePipeline::frameGrabbed, this, &Session::frameGrabbed);
  connect(&pipeline_, &FramePipeline::frameAnalysed, this, &Session::frameAnalysed);
  connect(&pipeline_, &FramePipeline::sweepBandStarted, this, &Session::sweepBandStarted);
  connect(&pipeline_, &FramePipeline::cueSoundQueued, this, &Session::cueSoundQueued);
  connect(&pipeline_, &FramePipeline::cueIssued, this, &Session::cueIssued);
  connect(&pipeline_, &FramePipeline::snapshotSaved, this, &Session::snapshotSaved);
  connect(&pipeline_, &FramePipeline::sweepBegan, this, &Session::sweepBegan);
  connect(&pipeline_, &FramePipeline::sweepSkipped, this, &Session::sweepSkipped);
  connect(&sound_, &SoundOutput::pulsesPlayedOut, this, &Session::sweepPlayedOut);
  connect(&sound_, &SoundOutput::generatorMessage, this, &Session::generatorMessage);
  connect(&sound_, &SoundOutput::generatorMessageShown, this, &Session::generatorMessageShown);
  connect(&sound_, &SoundOutput::soundRecovered, this, &Session::soundRecovered);
  connect(&sound_, &SoundOutput::soundFailed, this, [this](const QString& failure) {
    emit soundFailed(failure);
    guard_.Report(failure);
  });
}

Session::~Session() { ShutDown(); }

void Session::ShutDown() {
  // Once: the destructor calls it again after its owner has let the driver go.
  if (std::exchange(shutDown_, true)) return;
  timer1_.SetEnabled(false);
  // A click or tick that waits for its first frame never goes on: the sound it would steer is going.
  cycle_.Abandon();
  waitingEvent_.reset();
  clickKept_ = false;
  sound_.volume().OnWritten = nullptr;  // no listener hears the end
  balance_.OnUserVolume = nullptr;
  guard_.OnError = nullptr;
  driver_.OnSourceLost = nullptr;  // the driver may outlive the session
  driver_.OnSourceRecovered = nullptr;
  QObject::disconnect(&sound_, nullptr, this, nullptr);
  sound_.ShutDown();
}

void Session::SetMode(AnalysisMode mode) {
  if (panel_.AnalysisMode() != ModeIndex(mode)) panel_.ComboBox1.SetItemIndex(ModeIndex(mode));
  if (state_.mode == mode) return;
  const bool wasTram = state_.mode != AnalysisMode::Birds;
  state_.mode = mode;
  emit stateChanged(state_);
  if (state_.run != RunState::Repeating || wasTram == (mode != AnalysisMode::Birds)) return;
  // A running run's cue follows the mode at once: the tram sound, which its
  // ticks steer, starts when it enters a tram mode and ends when it leaves,
  // rather than sounding on under the pulses.
  guard_.Run([this, wasTram] {
    if (wasTram)
      pipeline_.StopTramSound();
    else
      pipeline_.PrepareCue(CueLength::WholeRun);
  });
}

void Session::Changing(const SessionState& before, const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    if (state_ != before) emit stateChanged(state_);
    throw;
  }
  if (state_ != before) emit stateChanged(state_);
}

SessionState Session::EndStoppedEvent(SessionState before) {
  if (!waitingEvent_ || cycle_.Busy()) return before;
  const WaitingEvent stopped = *std::exchange(waitingEvent_, std::nullopt);
  if (stopped.kind == WaitingEvent::Kind::Tick) emit tickDone();
  else emit clickDone();
  if (std::exchange(clickKept_, false)) emit clickDone();
  return stopped.before;
}

void Session::Click(const std::function<void()>& handler) {
  const SessionState before = state_;
  const bool othersWaiting = waitingEvent_.has_value();
  const bool keptBefore = cycle_.HasQueuedClick();
  const auto end = [&] {
    // A click never both stops a waiting event and begins a wait of its own
    // (see AcquisitionCycle): one that leaves the cycle waiting, where nothing
    // waited before, is the one that waits.
    if (cycle_.Busy() && !othersWaiting) {
      waitingEvent_ = WaitingEvent{WaitingEvent::Kind::Click, before};
      return;
    }
    if (!keptBefore && cycle_.HasQueuedClick()) {
      clickKept_ = true;  // it runs, and ends, after the waiting event
      return;
    }
    if (state_ != EndStoppedEvent(before)) emit stateChanged(state_);
    emit clickDone();
  };
  try {
    handler();
  } catch (...) {
    end();
    throw;
  }
  end();
}

void Session::ResumeWaitingEvent() {
  if (!cycle_.Busy()) return;  // stopped meanwhile
  const WaitingEvent event = waitingEvent_.value_or(WaitingEvent{WaitingEvent::Kind::Click, state_});
  waitingEvent_.reset();
  if (event.kind == WaitingEvent::Kind::Click) emit clickResumed();
  guard_.Run([this, &event] { Changing(event.before, [this] { cycle_.Resume(); }); });
  if (event.kind == WaitingEvent::Kind::Tick) emit tickDone();
  else emit clickDone();
  const bool kept = std::exchange(clickKept_, false);
  if (const std::optional<AcquisitionCycle::Click> click = cycle_.TakeQueuedClick())
    guard_.Run([this, click] { *click == AcquisitionCycle::Click::StartStop ? Button1Click() : Button2Click(); });
  else if (kept)
    emit clickDone();
}

void Session::FormShow() {
  Unit1State& unit = pipeline_.frame();
  unit.FrameBitmap = QImage();
  unit.FrameBitmapCreated = true;
  uint16_t left = 0, right = 0;
  GetWaveVolume(sound_.volume(), left, right);
  // The field shows the volume as the window opens; no user set it, so the
  // volume kept in the user's settings is not written back (rounded) here.
  struct Quiet {
    Balance& balance;
    std::function<void(uint32_t)> told;
    ~Quiet() { balance.OnUserVolume = std::move(told); }
  } quiet{balance_, std::exchange(balance_.OnUserVolume, nullptr)};
  panel_.DDSpinEdit1.SetValue((static_cast<double>(left) + right) * 0.5);
  pipeline_.SetCurrentBand(1);
}

void Session::Button1Click() {
  sound_.RearmMessages();
  Click([this] { cycle_.Button1Click(); });
}

void Session::Button2Click() {
  sound_.RearmMessages();
  Click([this] { cycle_.Button2Click(); });
}

void Session::Timer1Timer() {
  const SessionState before = state_;
  cycle_.Timer1Timer();
  if (cycle_.Busy() && !waitingEvent_) waitingEvent_ = WaitingEvent{WaitingEvent::Kind::Tick, before};
}

void Session::TakeFrame(const QImage& frame) {
  Unit1State& unit = pipeline_.frame();
  unit.FrameBitmap = frame;
  unit.FrameBitmapCreated = true;
  pipeline_.LoadPixels();
}

void Session::AnalyseStill(const QImage& frame) {
  TakeFrame(frame);
  pipeline_.AnalyseFrame();
}

void Session::CueScene(const QImage& frame, bool first) {
  TakeFrame(frame);
  const bool birds = state_.mode == AnalysisMode::Birds;
  if (first || birds) pipeline_.PrepareCue(CueLength::Once);
  if (birds) pipeline_.SetCurrentBand(1);  // the whole sweep, whatever the last one left
  pipeline_.AnalyseFrame();
}

void Session::EndSceneCue() {
  pipeline_.StopTramSound();
  sound_.CutPulses();
}

void Session::CutSweep() { sound_.CutPulses(); }

}  // namespace earsight
