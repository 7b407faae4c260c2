#include "Session.h"

#include <utility>

#include "acquisition/PixelReadout.h"
#include "cue/WaveVolumeAccess.h"

namespace earsight {

Session::Session(const SessionOptions& options, QObject* parent)
    : QObject(parent),
      unit_(std::make_unique<Unit1State>()),
      guard_(*options.messages),
      folder_(options.snapshotDir.isEmpty() ? SnapshotFolder::DefaultPath() : options.snapshotDir),
      driver_(*options.driver),
      grabber_(*unit_, driver_, folder_),
      analysis_(*unit_),
      pass_(analysis_, balance_),
      cycle_(panel_, *unit_, driver_, timer1_, *this, state_),
      generatorMessages_(*options.messages) {
  state_.mode = ModeFromIndex(panel_.AnalysisMode());
  panel_.DDSpinEdit1.OnChange = [this] { balance_.DDSpinEdit1Change(); };
  panel_.ScrollBar1.OnChange = [this] { balance_.ScrollBar1Change(); };
  panel_.ComboBox1.OnChange = [this] { SetMode(ModeFromIndex(panel_.AnalysisMode())); };
  volume_.OnWritten = [this](uint32_t word) { emit volumeWritten(word); };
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

  engine_ = std::make_unique<AudioEngine>(*options.audioBackend, &volume_);
  generatorVoice_ = std::make_unique<GeneratorVoice>(*engine_);
  waveOut_ = options.waveOut != nullptr ? options.waveOut : generatorVoice_.get();
  playback_ = std::make_unique<Playback>(generatorPanel_, *waveOut_, generatorMessages_);
  generatorMessages_.OnMessage = [this](const QString& message) {
    ++generatorMessagesSeen_;
    emit generatorMessage(message);
  };
  generatorMessages_.OnShown = [this](const QString& message) { emit generatorMessageShown(message); };
  generatorPanel_.OnPlayClick = [this] {
    generatorMessages_.Rearm();
    playback_->btnPlayClick();
  };
  generatorPanel_.OnClose = [this] { playback_->FormClose(); };
  MediaPlayer1_ = std::make_unique<TramPlayer>(*engine_, TramPlayer::DefaultDataFolders());
  cue_ = std::make_unique<CuePreparation>(generatorPanel_, *MediaPlayer1_, [this] { playback_->OpenAudio(); });
  birds_ = std::make_unique<BirdSweep>(reduction_, balance_, generatorPanel_,
                                       BirdSweep::Output{[this] { return playback_->IsOpen(); },
                                                         [this] { cue_->PrepareCue(ModeIndex(AnalysisMode::Birds), CueLength::Once); },
                                                         [this] {
                                                           const int messages = generatorMessagesSeen_;
                                                           playback_->TogglePlayback();
                                                           // A pulse the device refused left no sound.
                                                           if (firstPulseQueued_ || generatorMessagesSeen_ != messages)
                                                             return;
                                                           firstPulseQueued_ = true;
                                                           emit cueSoundQueued();
                                                         }});
  birds_->bandStarted.Add([this](int32_t k, const BandExtreme& extreme) { emit sweepBandStarted(k, extreme); });
  birds_->bandPlayed.Add([this](const BirdBand& band) { sweepBands_.push_back(band); });
  sweepBands_.reserve(7);
  pass_.analysed.Add([this](const AnalysisResult& result) { emit frameAnalysed(result); });
  pass_.cues().BirdSweep = [this](const AnalysisResult& result) { RunSweep(result); };
  pulsesWatch_.setInterval(10);
  connect(&pulsesWatch_, &QTimer::timeout, this, &Session::WatchPulsesPlayOut);
  // The audio thread only marks a breakdown; this thread looks for it.
  soundWatch_.setInterval(100);
  connect(&soundWatch_, &QTimer::timeout, this, &Session::WatchSound);
  soundWatch_.start();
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
  pulsesWatch_.stop();
  soundWatch_.stop();
  volume_.OnWritten = nullptr;  // no listener hears the end
  balance_.OnUserVolume = nullptr;
  guard_.OnError = nullptr;
  driver_.OnSourceLost = nullptr;  // the driver may outlive the session
  driver_.OnSourceRecovered = nullptr;
  birds_.reset();
  playback_.reset();  // FormDestroy: a running worker is stopped and waited for
  cue_.reset();
  MediaPlayer1_.reset();
  generatorVoice_.reset();
  engine_.reset();  // stops the back end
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
      cue_->StopTramSound();
    else
      cue_->PrepareCue(ModeIndex(state_.mode), CueLength::WholeRun);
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
  unit_->FrameBitmap = QImage();
  unit_->FrameBitmapCreated = true;
  uint16_t left = 0, right = 0;
  GetWaveVolume(volume_, left, right);
  // The field shows the volume as the window opens; no user set it, so the
  // volume kept in the user's settings is not written back (rounded) here.
  struct Quiet {
    Balance& balance;
    std::function<void(uint32_t)> told;
    ~Quiet() { balance.OnUserVolume = std::move(told); }
  } quiet{balance_, std::exchange(balance_.OnUserVolume, nullptr)};
  panel_.DDSpinEdit1.SetValue((static_cast<double>(left) + right) * 0.5);
  reduction_.CurrentBand = 1;
}

void Session::Button1Click() {
  generatorMessages_.Rearm();
  Click([this] { cycle_.Button1Click(); });
}

void Session::Button2Click() {
  generatorMessages_.Rearm();
  Click([this] { cycle_.Button2Click(); });
}

void Session::Timer1Timer() {
  const SessionState before = state_;
  cycle_.Timer1Timer();
  if (cycle_.Busy() && !waitingEvent_) waitingEvent_ = WaitingEvent{WaitingEvent::Kind::Tick, before};
}

void Session::GrabFrame() {
  emit frameGrabbed();
  grabber_.GrabFrame();
}
void Session::SaveSnapshot() {
  grabber_.SaveSnapshot();
  emit snapshotSaved(grabber_.LastSnapshot());
}
void Session::LoadPixels() { earsight::LoadPixels(*unit_, panel_.canvas); }

void Session::AnalyseFrame() {
  pass_.Run(ModeIndex(state_.mode));
  const AnalysisResult& result = analysis_.Result();
  if (!result.tramWeights) return;
  emit cueSoundQueued();
  IssuedCue cue;
  cue.balance = panel_.ScrollBar1.Position();
  cue.left = volume_.Left();
  cue.right = volume_.Right();
  emit cueIssued(cue);
}

void Session::PrepareCue(CueLength length) { cue_->PrepareCue(ModeIndex(state_.mode), length); }
void Session::StopTramSound() { cue_->StopTramSound(); }

void Session::RunSweep(const AnalysisResult& result) {
  if (sweepHold_ && sweepHold_()) {
    ++sweepsSkipped_;
    emit sweepSkipped();
    return;
  }
  emit sweepBegan();  // the pulses play on after the sweep returns
  sweepBands_.clear();
  firstPulseQueued_ = false;
  waveOut_->DropWaitingPulses();  // a newer frame: its sweep replaces what is left of the last one
  const auto issue = [this] {
    IssuedCue cue;
    cue.kind = IssuedCue::Kind::Sweep;
    cue.bands = sweepBands_;
    emit cueIssued(cue);
    WatchPulsesPlayOut();
  };
  try {
    birds_->Run(result);
  } catch (...) {
    issue();
    throw;
  }
  issue();
}

void Session::CutSweep() {
  waveOut_->DropWaitingPulses();
  WatchPulsesPlayOut();
}

void Session::WatchPulsesPlayOut() {
  // Only the engine's own voice says when its pulses have played.
  // A continuous stream the sweep left playing (the generator's continuous
  // mode) has no end to wait for: only pulses are waited out.
  if (waveOut_ != generatorVoice_.get() || !generatorVoice_->PulsesPending()) {
    pulsesWatch_.stop();
    emit sweepPlayedOut();
  } else if (!pulsesWatch_.isActive()) {
    pulsesWatch_.start();
  }
}

void Session::WatchSound() {
  const QString failure = engine_->Failure();
  if (failure.isEmpty()) {
    // Playing again: said once, and a new breakdown is told again.
    if (std::exchange(soundFailureTold_, false)) emit soundRecovered();
    return;
  }
  if (soundFailureTold_) return;
  soundFailureTold_ = true;
  emit soundFailed(failure);
  guard_.Report(failure);
}

}  // namespace earsight
