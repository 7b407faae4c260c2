#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "AcquisitionCycle.h"
#include "FramePipeline.h"
#include "SessionState.h"
#include "SoundOutput.h"
#include "acquisition/MainPanel.h"
#include "audio/AudioBackend.h"
#include "cue/Balance.h"
#include "generator/GeneratorPanel.h"
#include "platform/CaptureDriver.h"
#include "platform/EventGuard.h"
#include "platform/MessageSink.h"
#include "platform/QtIntervalTimer.h"
#include "platform/WaveOutDevice.h"

namespace earsight {

struct SessionOptions {
  MessageSink* messages = nullptr;  // required: error boxes and the generator's messages
  CaptureDriver* driver = nullptr;  // required
  QString snapshotDir;              // empty: the default folder
  AudioBackend* audioBackend = nullptr;  // required: where the engine plays
  // Replaces the tone generator's voice (tests); null for the engine's.
  WaveOutDevice* waveOut = nullptr;
};

// One acquisition session: the controls and the acquisition cycle they drive,
// over a frame pipeline (grab, pixels, analysis, cue) and a sound output
// (engine, voices, playback). What happens is told through signals, so any
// number of views, commands and voices follow it without the session knowing them.
class Session : public QObject {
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
  const SessionState& State() const { return state_; }
  AnalysisMode Mode() const { return state_.mode; }
  // The mode list follows; the user's choice in the list comes back here.
  void SetMode(AnalysisMode mode);

  // Runs a handler as one event: its error goes to the error box and errorRaised.
  bool Guarded(const std::function<void()>& handler) { return guard_.Run(handler); }

  // The controls the windows show, and the runner every event of theirs goes through.
  EventGuard& guard() { return guard_; }
  MainPanel& panel() { return panel_; }
  const MainPanel& panel() const { return panel_; }
  GeneratorPanel& generatorPanel() { return sound_.generatorPanel(); }
  QtIntervalTimer& Timer1() { return timer1_; }
  const QtIntervalTimer& Timer1() const { return timer1_; }

  SoundOutput& sound() { return sound_; }
  const SoundOutput& sound() const { return sound_; }
  // The last frame and what was found in it.
  const FramePipeline& frames() const { return pipeline_; }

  // The cues' muting, which keeps the user's volume.
  bool Muted() const { return balance_.Muted(); }
  void Mute() { balance_.Mute(); }
  void Unmute() { balance_.Unmute(); }
  // The user's volume, as if set in the Volume field.
  void SetUserVolume(uint16_t left, uint16_t right) { balance_.SetUserVolume(left, right); }
  // The band the next sweep starts from.
  void SetCurrentBand(int band) { pipeline_.SetCurrentBand(band); }
  // Analyses a still image as the frame, and cues it in the session's mode;
  // an error that ended the pass is raised.
  void AnalyseStill(const QImage& frame);
  // A picture the program drew (the course's scenes), cued as a Once cues its
  // frame, with its sound: in a tram mode the tram sound, started with the
  // first frame, follows each frame's balance until EndSceneCue; in the birds
  // mode each frame plays a whole sweep. An error that ended the pass is raised.
  void CueScene(const QImage& frame, bool first);
  void EndSceneCue();

  // While hold says so (the program's voice is speaking), the bird sweeps
  // that fall due are skipped: the analysis stands, no pulse plays, and the
  // next sweep after the hold plays as usual.
  void SetSweepHold(std::function<bool()> hold) { pipeline_.SetSweepHold(std::move(hold)); }
  int64_t SweepsSkipped() const { return pipeline_.SweepsSkipped(); }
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
  void WireSignals();
  void TakeFrame(const QImage& frame);

  MainPanel panel_;
  SessionState state_;
  EventGuard guard_;
  QtIntervalTimer timer1_{2000};
  SoundOutput sound_;
  Balance balance_{sound_.volume(), panel_.ScrollBar1, panel_.DDSpinEdit1};
  CaptureDriver& driver_;
  FramePipeline pipeline_;
  AcquisitionCycle cycle_;
  bool shutDown_ = false;
  std::optional<WaitingEvent> waitingEvent_;
  // A click the cycle keeps until the waiting event has ended: its end is told then.
  bool clickKept_ = false;
};

}  // namespace earsight
