#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "HeadphoneCheck.h"
#include "capture/CaptureSource.h"
#include "capture/GstCaptureDriver.h"
#include "keys/Shortcuts.h"
#include "session/Session.h"
#include "settings/LatencyMeter.h"
#include "settings/SettingsFile.h"
#include "speech/Announcer.h"
#include "speech/ScreenReaderWatch.h"
#include "speech/Speaker.h"

namespace earsight {

class TwoToneSignal;

struct ProgramOptions {
  CaptureSource source;
  QString snapshotDir;  // empty: the default folder
  // Keep the output volume in the user's settings between runs.
  bool persistentVolume = true;
  // The set of settings (SettingsFile) it is kept in.
  QString profile = QLatin1String(kDefaultProfile);
  // The profile as its caller read it (and told its warnings); null: read here.
  const Settings* profileSettings = nullptr;
  // Where messages go; null: message boxes in the windows, stderr without them.
  MessageSink* messages = nullptr;
  // Replaces the capture driver (tests); null for the GStreamer driver.
  CaptureDriver* driver = nullptr;
  // Where the sound goes (tests, headless runs); null for the sound server.
  AudioBackend* audioBackend = nullptr;
  // Replaces the tone generator's voice (tests); null for the engine's.
  WaveOutDevice* waveOut = nullptr;
  // Spoken announcements (the windows, run --speech); other headless commands stay silent.
  bool speech = false;
  // Replaces the voice (tests); null for Flite's, made when speech is first on.
  Speaker* speaker = nullptr;
};

// The program as a listener meets it, with or without windows: the session,
// the voice that tells what happens, the keys' actions, the profile the keys'
// changes are kept in and the latency figures. It makes no widget: the
// windows show it and add what only they have through the hooks below, and
// `run` drives it alone.
class SpokenProgram {
 public:
  explicit SpokenProgram(const ProgramOptions& options);
  ~SpokenProgram();
  // Silences the voice and stops the sound and the capture for good, before
  // whatever shows the program goes; the destructor does it too.
  void ShutDown();

  Session& session() { return *session_; }
  const Session& session() const { return *session_; }
  // Frame-to-cue latency figures.
  LatencyMeter& latency() { return latency_; }
  const LatencyMeter& latency() const { return latency_; }
  // The profile the program was started with, where the keys' changes are kept.
  ProfileKeeper& keptSettings() { return keptSettings_; }
  // The last sweep's bands, for the explain key.
  const std::vector<BirdBand>& lastBands() const { return lastBands_; }

  // Start/Stop and Once, each a user's action: what is being said is cut,
  // and what the click says comes as one text. Once's snapshot is said after it.
  void Button1Click();
  void Button2Click();
  // A key: the same handler as the control it stands for.
  void Act(KeyAction action);
  // Driver 0 becomes the camera of this index (the camera menu, --camera).
  void ChooseCamera(int index);
  // News about the cameras: said, and shown in the status line.
  void TellCameraNews(const QString& news);
  // At start: the program, its mode and the help key, said once.
  void Greet();
  // Said as one announcement of the action under way.
  void Say(const QString& text);

  // The introduction and headphone check, unless the profile says it was
  // given: for the start of screen-off use (the windows do not call it).
  void FirstRunCheck();
  bool CheckRunning() const { return headphoneCheck_->Running(); }
  // Ends the introduction where it stands (a key does it too).
  void SkipCheck() { headphoneCheck_->Skip(); }
  // The explain key's text: the last cue in words.
  // In full: each band of a bird sweep; else in a few seconds.
  QString ExplainLastCue(bool full = true) const;
  // The program's own capture driver; null when options replaced it.
  GstCaptureDriver* captureDriver() { return ownDriver_.get(); }
  // Whether announcements are spoken now (the speech key turns them on and off).
  bool Speaking() const { return announcer_.Enabled(); }
  // Something is being said, or waits to be.
  bool VoiceBusy() const { return announcer_.Holding(); }
  // Stops what the voice says at once (a key that only silences).
  void Silence() { announcer_.Silence(); }
  // Follows a screen reader from now on: while one runs, the own voice leaves
  // the announcements to it unless the profile says otherwise, and no sweep
  // plays while it reads one. Where there are windows for it to read.
  void WatchScreenReader();
  // Whether the own voice leaves the announcements to a running screen reader now.
  bool LeavingSpeechToScreenReader() const { return !announcer_.VoiceForNotices(); }
  // What the status line tells besides the latency: the sources' and the
  // snapshots' news.
  QString StatusNews() const;
  // The tram sound's play state, said when its caption changes, and what the
  // user's own press of the generator's Play came to; after every guarded
  // event, and whenever the views are refreshed.
  void SayCaptionChanges();

  // What only windows have; each null without them.
  // The help key says this text (its own keys; all when pressed twice in a
  // row); else OnHelp runs; without either it does nothing.
  std::function<QString(bool all)> HelpWords;
  std::function<void()> OnHelp;
  // What the quit key ends.
  std::function<void()> OnQuit;
  // The generator's window opened (a guarded event) and closed.
  std::function<void()> OnOpenGenerator;
  std::function<void()> OnCloseGenerator;
  // Each announcement's text, for where a screen reader reads it.
  std::function<void(const QString& text)> OnNotice;
  // After each guarded event, and when news came between events.
  std::function<void()> AfterEvent;
  std::function<void()> OnNews;

 private:
  std::unique_ptr<MessageSink> ownMessages_;
  std::unique_ptr<AudioBackend> ownBackend_;
  std::unique_ptr<GstCaptureDriver> ownDriver_;
  std::unique_ptr<Session> session_;

  LatencyMeter latency_;
  // The profile the program was started with, where the keys' changes are kept.
  ProfileKeeper keptSettings_;
  std::vector<BirdBand> lastBands_;  // the last sweep, for the explain key

  void WireSession(const ProgramOptions& options);
  void WireSource();
  void Perform(KeyAction action, bool repeated);
  void Help(bool repeated);
  // A key that ended muting says so before what it changed.
  void SayUnmuted(bool wasMuted);
  // Where the last Once's snapshot went, told once the Once is over.
  void SayNewSnapshot();
  // On at start-up without saying so (the greeting is the first word); by key, said.
  void SpeechOn(bool say = true);
  // The own voice speaks announcements unless a screen reader runs and the
  // profile leaves them to it.
  void ChooseVoice();
  // While a screen reader reads a notice, no sweep plays under it: how long
  // it takes is not told, so it is judged from the text's length.
  void HoldForScreenReader(const QString& text);
  bool ScreenReaderSpeaking() const { return std::chrono::steady_clock::now() < screenReaderSpeaksUntil_; }
  // A key of the voice's rate or volume: the profile keeps the new value.
  void ChangeVoice(KeyAction action);
  void VoiceAsSet(const Settings& settings);
  void News() {
    if (OnNews) OnNews();
  }

  std::unique_ptr<Speaker> ownSpeaker_;
  std::unique_ptr<TwoToneSignal> errorSignal_;  // errors, when there is no voice
  std::unique_ptr<HeadphoneCheck> headphoneCheck_;
  QString profile_;  // the settings in use
  Announcer announcer_{nullptr, false};
  QString cameraNews_;  // shown in the status line
  bool lostCamera_ = false;  // the source lost last was a camera
  std::unique_ptr<ScreenReaderWatch> screenReader_;
  std::chrono::steady_clock::time_point screenReaderSpeaksUntil_{};
  std::optional<KeyAction> lastAction_;  // the explain key says more the second time
  OnceState saidOnce_ = OnceState::Ready;  // the tram sound's state as last said
  SessionState saidState_;                 // the run and mode as last said
  bool startWaitTold_ = false;  // a Start was said to wait for its first picture
  QString snapshotNews_;  // the last snapshot, in the status line
  QString newSnapshot_;   // saved by the Once under way, not told yet
  bool onceWaited_ = false;  // the last Once waits for its source's first frame
  std::optional<ActionScope> resumedOnce_;  // while it goes on
  bool shutDown_ = false;
};

}  // namespace earsight
