#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "AcquisitionCycle.h"
#include "AcquisitionSteps.h"
#include "FramePass.h"
#include "SessionState.h"
#include "acquisition/FrameGrabber.h"
#include "acquisition/MainPanel.h"
#include "acquisition/Snapshots.h"
#include "acquisition/Unit1State.h"
#include "analysis/Reduction.h"
#include "audio/AudioBackend.h"
#include "audio/AudioEngine.h"
#include "audio/GeneratorVoice.h"
#include "cue/Balance.h"
#include "cue/BirdSweep.h"
#include "cue/CuePreparation.h"
#include "cue/ReductionState.h"
#include "cue/TramPlayer.h"
#include "generator/GeneratorPanel.h"
#include "generator/GeneratorParameters.h"
#include "generator/Playback.h"
#include "platform/CaptureDriver.h"
#include "platform/EventGuard.h"
#include "platform/MessageLimiter.h"
#include "platform/MessageSink.h"
#include "platform/QtIntervalTimer.h"
#include "platform/WaveOutDevice.h"
#include "platform/WaveVolume.h"

namespace earsight {

struct SessionOptions {
  MessageSink* messages = nullptr;  // required: error boxes and the generator's messages
  CaptureDriver* driver = nullptr;  // required
  QString snapshotDir;              // empty: the default folder
  AudioBackend* audioBackend = nullptr;  // required: where the engine plays
  // Replaces the tone generator's voice (tests); null for the engine's.
  WaveOutDevice* waveOut = nullptr;
};

// A cue as it left: the balance written in a tram mode, or a bird sweep queued.
struct IssuedCue {
  enum class Kind { Balance, Sweep };
  Kind kind = Kind::Balance;
  int balance = 0;                 // ScrollBar1 after the balance was written
  uint16_t left = 0, right = 0;    // the output volume after it
  std::vector<BirdBand> bands;     // a sweep's bands played, up to an error that ended it
};

// One acquisition session: capture, analysis, cues and sound, with the state of
// the controls that drive them. What happens is told through signals, so any
// number of views, commands and voices follow it without the session knowing them.
class Session : public QObject, private AcquisitionSteps {
  Q_OBJECT

 public:
  explicit Session(const SessionOptions& options, QObject* parent = nullptr);
  ~Session() override;
  // Stops the sound and the timer for good, before the windows that show the
  // session go; the destructor does it too.
  void ShutDown();

  // The main window's handlers, each run as one guarded event by its caller.
  // A click or tick whose grab would wait for its source's first frame
  // returns at once, and the rest of its steps run as a guarded event of
  // their own when the frame came or the wait ended (see AcquisitionCycle).
  // Either way its stateChanged and its clickDone or tickDone come once, when
  // it has ended.
  void FormShow();
  void Button1Click();  // Start / Stop
  void Button2Click();  // Once / Stop
  void Timer1Timer();
  // A click or tick waits for its source's first frame.
  bool HandlerWaiting() const { return cycle_.Busy(); }
  // A Once waits for its source's first frame, or is kept to run after the
  // handler that waits.
  bool OnceWaitingOrKept() const {
    return cycle_.Suspended() == AcquisitionCycle::Waiting::Once ||
           cycle_.QueuedClick() == AcquisitionCycle::Click::OnceStop;
  }
  // A click is kept to run, and end, after the handler that waits.
  bool ClickKept() const { return cycle_.HasQueuedClick(); }
  void GrabFrame() override;
  void SaveSnapshot() override;
  void LoadPixels() override;
  void AnalyseFrame() override;
  void PrepareCue(CueLength length) override;
  void StopTramSound() override;

  const SessionState& State() const { return state_; }
  AnalysisMode Mode() const { return state_.mode; }
  // The mode list follows; the user's choice in the list comes back here.
  void SetMode(AnalysisMode mode);

  // Runs a handler as one event: its error goes to the error box and errorRaised.
  bool Guarded(const std::function<void()>& handler) { return guard_.Run(handler); }

  EventGuard& guard() { return guard_; }
  MainPanel& panel() { return panel_; }
  const MainPanel& panel() const { return panel_; }
  GeneratorPanel& generatorPanel() { return generatorPanel_; }
  GeneratorParameters& generator() { return generator_; }
  WaveVolume& volume() { return volume_; }
  const WaveVolume& volume() const { return volume_; }
  Balance& balance() { return balance_; }
  Unit1State& unit() { return *unit_; }
  const Unit1State& unit() const { return *unit_; }
  ReductionState& reduction() { return reduction_; }
  const ReductionState& reduction() const { return reduction_; }
  const AnalysisResult& LastResult() const { return analysis_.Result(); }
  const GrabOrigin& LastGrab() const { return grabber_.LastGrab(); }
  QtIntervalTimer& Timer1() { return timer1_; }
  CaptureDriver& driver() { return driver_; }
  // Sound.
  AudioEngine& engine() { return *engine_; }
  TramPlayer& tram() { return *MediaPlayer1_; }
  Playback& playback() { return *playback_; }
  GeneratorVoice& generatorVoice() { return *generatorVoice_; }

  // While hold says so (the program's voice is speaking), the bird sweeps
  // that fall due are skipped: the analysis stands, no pulse plays, and the
  // next sweep after the hold plays as usual.
  void SetSweepHold(std::function<bool()> hold) { sweepHold_ = std::move(hold); }
  int64_t SweepsSkipped() const { return sweepsSkipped_; }
  // Drops the pulses of the playing sweep that have not begun (the one
  // playing ends as it would); sweepPlayedOut follows once it has.
  void CutSweep();

 signals:
  void frameGrabbed();
  // After every pass, also one that ended with an error.
  void frameAnalysed(const earsight::AnalysisResult& result);
  // Each band of a sweep as it starts.
  void sweepBandStarted(int32_t band, const earsight::BandExtreme& extreme);
  // The first sample of a cue left for the sound: the volume written, or a sweep's first pulse queued.
  void cueSoundQueued();
  void cueIssued(const earsight::IssuedCue& cue);
  // A Once wrote the frame to this file.
  void snapshotSaved(const QString& path);
  // A sweep's pulses start queueing; they have all played at sweepPlayedOut.
  void sweepBegan();
  void sweepPlayedOut();
  // A sweep fell due while the hold was on, and did not play.
  void sweepSkipped();
  void stateChanged(const earsight::SessionState& state);
  void errorRaised(const QString& message);
  // The sound output broke down while playing (the sound server went away or
  // froze): once per breakdown, just before it is raised as an error.
  void soundFailed(const QString& message);
  // The sound output plays again after a breakdown that soundFailed told.
  void soundRecovered();
  // The capture source was lost: the grabs fall back to the fallback frame
  // until it is back (sourceRecovered). Once each, as the driver tells them.
  void sourceLost(const earsight::SourceLoss& loss);
  void sourceRecovered();
  // The generator could not play ("Ошибка аудиоустройства"): every time, though
  // the user is shown it once per action.
  void generatorMessage(const QString& message);
  // The same, once per action: when the user is shown it.
  void generatorMessageShown(const QString& message);
  void volumeWritten(uint32_t word);
  // The user set the volume (the Volume field, the balance bar by hand): the
  // word to keep between runs. A cue's balance and muting are not told here.
  void userVolumeSet(uint32_t word);
  // After each timer tick the cycle ran (not one it dropped as busy), failed or not.
  void tickDone();
  // After each Start/Stop or Once/Stop click has ended, failed or not.
  void clickDone();
  // A click that waited for its source's first frame goes on; its clickDone follows.
  void clickResumed();

 private:
  // A click or tick of the cycle that waits for its source's first frame:
  // the state it began from, to tell its change when it ends.
  struct WaitingEvent {
    enum class Kind { Click, Tick } kind;
    SessionState before;
  };
  // Runs a click of the cycle, and tells its end unless it waits.
  void Click(const std::function<void()>& handler);
  // Runs a handler that may change the state, and tells when it did, even if it throws.
  void Changing(const SessionState& before, const std::function<void()>& handler);
  // What a click ended, it tells with its own end: a waiting event it stopped
  // is done, as is a click kept for after it, and a state that event changed
  // is told with the click's.
  SessionState EndStoppedEvent(SessionState before);
  // The driver told that the waiting event can go on: its rest, then a click
  // that came meanwhile, each as an event of its own.
  void ResumeWaitingEvent();
  void RunSweep(const AnalysisResult& result);
  void WatchPulsesPlayOut();
  void WatchSound();

  std::unique_ptr<Unit1State> unit_;
  ReductionState reduction_;
  GeneratorParameters generator_;
  MainPanel panel_;
  GeneratorPanel generatorPanel_{generator_};
  WaveVolume volume_;
  SessionState state_;
  EventGuard guard_;
  SnapshotFolder folder_;
  QtIntervalTimer timer1_{2000};
  Balance balance_{volume_, panel_.ScrollBar1, panel_.DDSpinEdit1};
  CaptureDriver& driver_;
  FrameGrabber grabber_;
  Reduction analysis_;
  FramePass pass_;
  AcquisitionCycle cycle_;
  std::unique_ptr<AudioEngine> engine_;
  std::unique_ptr<GeneratorVoice> generatorVoice_;
  WaveOutDevice* waveOut_ = nullptr;
  MessageLimiter generatorMessages_;
  std::unique_ptr<Playback> playback_;
  std::unique_ptr<TramPlayer> MediaPlayer1_;
  std::unique_ptr<CuePreparation> cue_;
  std::unique_ptr<BirdSweep> birds_;
  std::vector<BirdBand> sweepBands_;
  bool firstPulseQueued_ = false;
  int generatorMessagesSeen_ = 0;
  QTimer pulsesWatch_;
  QTimer soundWatch_;
  bool soundFailureTold_ = false;
  std::function<bool()> sweepHold_;
  int64_t sweepsSkipped_ = 0;
  bool shutDown_ = false;
  std::optional<WaitingEvent> waitingEvent_;
  // A click the cycle keeps until the waiting event has ended: its end is told then.
  bool clickKept_ = false;
};

}  // namespace earsight
