#pragma once

#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "HeadphoneCheck.h"
#include "audio/TwoToneSignal.h"
#include "capture/GstCaptureDriver.h"
#include "keys/Shortcuts.h"
#include "session/Session.h"
#include "settings/LatencyMeter.h"
#include "settings/SettingsFile.h"
#include "speech/Announcer.h"
#include "speech/ScreenReaderWatch.h"
#include "speech/Speaker.h"
#include "ui/AnalysisPresenter.h"

namespace earsight {

class Form1;
class Form2;
class KeyListWindow;

struct ProgramOptions {
  CaptureSource source;
  QString snapshotDir;  // empty: the default folder
  // Keep the output volume in the user's settings between runs.
  bool persistentVolume = true;
  // The set of settings (SettingsFile) it is kept in.
  QString profile = QLatin1String(kDefaultProfile);
  // The profile as its caller read it (and told its warnings); null: read here.
  const Settings* profileSettings = nullptr;
  // Where messages go; null for message boxes.
  MessageSink* messages = nullptr;
  // Replaces the capture driver (tests); null for the Qt driver.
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

// The program as its user meets it: the session, its two windows, speech, the
// keyboard and the latency figures, each following the session's signals.
// A test makes a fresh one in one line; headless commands use it without showing it.
class Program {
 public:
  explicit Program(const ProgramOptions& options);
  ~Program();

  Session& session() { return *session_; }
  const Session& session() const { return *session_; }

  // Start-up: the main window shown (which runs FormShow), the generator hidden.
  void Show();
  // The main window's handlers: Start/Stop, Once, and the generator's opening.
  // Each a user's action: what is being said is cut, and what the click
  // says comes as one text.
  void Button1Click() {
    const ActionScope scope(announcer_);
    session_->Button1Click();
  }
  // Once: where its snapshot went is said after it, behind a sweep's pulses.
  void Button2Click();
  void Button3Click();

  // A keyboard shortcut: the same handler as the control it stands for.
  void Act(KeyAction action);
  // Driver 0 becomes the camera of this index (the camera menu, --camera).
  void ChooseCamera(int index);
  // The introduction and headphone check, unless the profile says it was
  // given: for the start of screen-off use (the windows do not call it).
  void FirstRunCheck();
  bool CheckRunning() const { return headphoneCheck_->Running(); }
  // Ends the introduction where it stands (a key does it too).
  void SkipCheck() { headphoneCheck_->Skip(); }
  // The explain key's text: the last cue in words.
  // In full: each band of a bird sweep; else in a few seconds.
  QString ExplainLastCue(bool full = true) const;
  // The help key's text where the keyboard is now (the main window's keys
  // without a focused control).
  QString KeyHelpHere() const;
  // Every key of both windows, as the list window shows it.
  static QString WholeKeyList();
  // The list of keys, once the help key was pressed twice; null before.
  KeyListWindow* keyList() const { return keyList_; }
  // The program's own capture driver; null when options replaced it.
  GstCaptureDriver* captureDriver() { return ownDriver_.get(); }
  // Whether announcements are spoken now (the speech key turns them on and off).
  bool Speaking() const { return announcer_.Enabled(); }
  // Stops what the voice says at once (a key that only silences).
  void Silence() { announcer_.Silence(); }
  // Whether the own voice leaves the announcements to a running screen reader now.
  bool LeavingSpeechToScreenReader() const { return !announcer_.VoiceForNotices(); }

  // What the help key says without windows (screen-off use): its own keys,
  // all of them when pressed twice in a row. Null: the windows' help.
  std::function<QString(bool all)> ScreenOffHelp;

  // What the main window's closing and the quit key end: the application's
  // event loop when null.
  std::function<void()> OnQuit;

 private:
  // A key that ended muting says so before what it changed.
  void SayUnmuted(bool wasMuted);
  void Perform(KeyAction action, bool repeated);
  std::unique_ptr<MessageSink> ownMessages_;
  std::unique_ptr<AudioBackend> ownBackend_;
  std::unique_ptr<FramePreview> capturePreview_;  // the capture window, over form1
  std::unique_ptr<GstCaptureDriver> ownDriver_;
  std::unique_ptr<Session> session_;

 public:
  Form1* form1 = nullptr;
  Form2* form2 = nullptr;
  // The session's controls and output volume, as the windows show them.
  MainPanel& panel;
  WaveVolume& volume;
  QtIntervalTimer& Timer1;
  LatencyMeter latency;
  // The profile the program was started with, where the keys' changes are kept.
  ProfileKeeper keptSettings;
  std::vector<BirdBand> lastBands;  // the last sweep, for the explain key

 private:
  void WireSession(const ProgramOptions& options);
  void WireAccess(const ProgramOptions& options);
  void RefreshViews();
  void RefreshSoon();
  // The tram sound's play state, said when its caption changes, and what the
  // user's own press of the generator's Play came to.
  void SayCaptionChanges();
  void FillCameraMenu();
  // At start: the program, its mode and the help key, said once.
  void SayGreeting();
  void Help(bool repeated);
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

  std::unique_ptr<AnalysisPresenter> presenter_;
  std::unique_ptr<Speaker> ownSpeaker_;
  std::unique_ptr<TwoToneSignal> errorSignal_;  // errors, when there is no voice
  std::unique_ptr<HeadphoneCheck> headphoneCheck_;
  QString profile_;  // the settings in use
  Announcer announcer_{nullptr, false};
  QString cameraNews_;  // shown in the status line
  std::unique_ptr<ScreenReaderWatch> screenReader_;  // while the windows are shown
  std::chrono::steady_clock::time_point screenReaderSpeaksUntil_{};
  std::optional<KeyAction> lastAction_;  // the explain key says more the second time
  OnceState saidOnce_ = OnceState::Ready;  // the tram sound's state as last said
  QString snapshotNews_;  // the last snapshot, in the status line
  QString newSnapshot_;   // saved by the Once under way, not told yet
  KeyListWindow* keyList_ = nullptr;  // a window of form1's, made when first asked for
  // The help key spoke last and the focus stayed: pressed again, it shows the whole list.
  bool helpJustSaid_ = false;
  QPointer<QWidget> helpFocus_;
};

}  // namespace earsight
