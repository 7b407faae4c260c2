#include "Program.h"

#include <QApplication>
#include <cstdio>

#include "audio/SoundServerBackend.h"
#include "settings/SettingsFile.h"
#include "speech/CueWords.h"
#include "speech/SpokenMessages.h"
#include "widgets/AccessibleWidgets.h"
#include "widgets/CaptureWindow.h"
#include "widgets/MediaPlayerBar.h"
#include "widgets/QtMessageSink.h"
#include "windows/Accessibility.h"
#include "windows/Form1.h"
#include "windows/Form2.h"

namespace earsight {

Program::Program(const ProgramOptions& options)
    : session_([&] {
        SessionOptions sessionOptions;
        sessionOptions.messages = options.messages;
        if (sessionOptions.messages == nullptr) {
          auto boxes = std::make_unique<QtMessageSink>(QApplication::applicationName());
          boxes->SpokenText = SpokenError;
          ownMessages_ = std::move(boxes);
          sessionOptions.messages = ownMessages_.get();
        }
        sessionOptions.driver = options.driver;
        if (sessionOptions.driver == nullptr) {
          // Its capture window opens over the main window, made below.
          ownDriver_ = std::make_unique<GstCaptureDriver>(options.source);
          sessionOptions.driver = ownDriver_.get();
        }
        sessionOptions.audioBackend = options.audioBackend;
        if (sessionOptions.audioBackend == nullptr) {
          ownBackend_ = std::make_unique<SoundServerBackend>();
          sessionOptions.audioBackend = ownBackend_.get();
        }
        sessionOptions.snapshotDir = options.snapshotDir;
        sessionOptions.waveOut = options.waveOut;
        return std::make_unique<Session>(sessionOptions);
      }()),
      panel(session_->panel()),
      volume(session_->volume()),
      Timer1(session_->Timer1()),
      keptSettings(options.profile),
      profile_(options.profile) {
  if (options.persistentVolume) {
    // Like a mixer setting: full on the first run, then as the user left it;
    // the cues' balances and muting are no setting of the user's.
    volume.SetWord(options.profileSettings != nullptr ? options.profileSettings->cueVolume
                                                      : LoadProfile(options.profile).cueVolume);
    QObject::connect(session_.get(), &Session::userVolumeSet, [this](uint32_t word) {
      keptSettings.Change([word](Settings& settings) { settings.cueVolume = word; });
    });
  }
  EventGuard& guard = session_->guard();
  InstallAccessibleInterfaces(
      QStringLiteral("Turns camera images into stereo sound cues for blind and partially sighted people."));
  form1 = new Form1(panel, guard);
  form2 = new Form2(session_->generatorPanel(), guard, nullptr);
  DescribeGeneratorWindow(form2);
  PressButtonsOnReturn(form2);
  if (ownMessages_) static_cast<QtMessageSink*>(ownMessages_.get())->SetParent(form1);
  if (ownDriver_) {
    capturePreview_ = std::make_unique<CaptureWindowPreview>(form1);
    ownDriver_->SetPreview(capturePreview_.get());
  }
  guard.AfterEvent = [this] { RefreshViews(); };
  form1->MediaPlayer1()->SetPlayer(&session_->tram());

  form1->OnShow = [this] {
    session_->FormShow();
    SayGreeting();
  };
  form1->OnButton1Click = [this] { Button1Click(); };
  form1->OnButton2Click = [this] { Button2Click(); };
  form1->OnButton3Click = [this] { Button3Click(); };
  form1->OnClose = [this] {
    form2->close();
    if (OnQuit) OnQuit();
    else QApplication::quit();
  };
  WireSession(options);
  WireAccess(options);
}

Program::~Program() {
  session_->guard().AfterEvent = nullptr;  // no view refresh while the windows go
  form1->MediaPlayer1()->SetPlayer(nullptr);
  headphoneCheck_.reset();
  // Out of the engine before it goes; nothing is said from here on.
  announcer_.SetSpeaker(nullptr);
  ownSpeaker_.reset();
  errorSignal_.reset();
  session_->ShutDown();
  QObject::disconnect(session_.get(), nullptr, nullptr, nullptr);  // its listeners here go first
  ownDriver_.reset();
  delete form2;
  delete form1;
}

void Program::WireSession(const ProgramOptions& options) {
  Session* session = session_.get();
  presenter_ = std::make_unique<AnalysisPresenter>(panel);
  QObject::connect(session, &Session::frameAnalysed, [this](const AnalysisResult& result) { presenter_->Show(result); });
  QObject::connect(session, &Session::sweepBandStarted,
                   [this](int32_t k, const BandExtreme& extreme) { presenter_->ShowSweepBand(k, extreme); });
  QObject::connect(session, &Session::frameGrabbed, [this] { latency.FrameArrived(); });
  QObject::connect(session, &Session::cueSoundQueued, [this] { latency.CueLeft(); });
  QObject::connect(session, &Session::cueIssued, [this](const IssuedCue& cue) {
    if (cue.kind == IssuedCue::Kind::Sweep) lastBands = cue.bands;
  });

  announcer_.SetSpeaker(options.speaker);
  errorSignal_ = std::make_unique<TwoToneSignal>(session_->engine());
  announcer_.SetErrorSignal([this] { errorSignal_->Play(); });
  announcer_.SetNoVoice([] {
    std::fputs("earsight: the speech voice could not be loaded (Debian: libflite1, which brings the Flite "
               "voices); errors sound as two tones instead\n",
               stderr);
  });
  if (options.speech) SpeechOn(false);
  headphoneCheck_ = std::make_unique<HeadphoneCheck>(*session_, announcer_, [this] {
    keptSettings.Change([](Settings& settings) { settings.introductionGiven = true; });
  });
  // No speech over the pulses, which play on after the sweep returns, and no
  // pulses over speech: what is said is heard in one piece.
  QObject::connect(session, &Session::sweepBegan, [this] { announcer_.SweepBegan(); });
  QObject::connect(session, &Session::sweepPlayedOut, [this] { announcer_.SweepEnded(); });
  announcer_.SetSweepCut([session] { session->CutSweep(); });
  session->SetSweepHold([this] { return announcer_.Holding() || ScreenReaderSpeaking(); });
  announcer_.SetNotice([this](const QString& text) {
    form1->ShowNotice(text);
    HoldForScreenReader(text);
  });
  // A screen reader reads the error's message box itself.
  QObject::connect(session, &Session::errorRaised,
                   [this](const QString& message) { announcer_.Say(SpokenError(message), Topic::Error, Reach::VoiceOnly); });
  QObject::connect(session, &Session::soundRecovered, [this] { announcer_.Say(QStringLiteral("Sound is back.")); });
  QObject::connect(session, &Session::generatorMessageShown, [this](const QString& message) {
    announcer_.Say(SpokenError(message), Topic::Error, Reach::VoiceOnly);
  });
  QObject::connect(session, &Session::stateChanged, [this, said = session->State()](const SessionState& state) mutable {
    if (state.run != said.run)
      announcer_.Say(state.run == RunState::Repeating ? QStringLiteral("started") : QStringLiteral("stopped"));
    // The mode is said when it changes, by list, typing or key.
    if (state.mode != said.mode) announcer_.Say(ModeWords(ModeIndex(state.mode), panel.ComboBox1.Text()), Topic::Mode);
    said = state;
  });
}

void Program::Show() {
  // A screen reader matters where there are windows for it to read.
  if (!screenReader_) {
    screenReader_ = std::make_unique<ScreenReaderWatch>();
    QObject::connect(screenReader_.get(), &ScreenReaderWatch::activeChanged, form1, [this] { ChooseVoice(); });
    ChooseVoice();
  }
  form1->show();
}

void Program::ChooseVoice() {
  const bool reader = screenReader_ != nullptr && screenReader_->Active();
  announcer_.SetVoiceForNotices(!reader || LoadProfile(profile_).voiceWithScreenReader);
}

void Program::HoldForScreenReader(const QString& text) {
  if (screenReader_ == nullptr || !screenReader_->Active()) return;
  // About 14 characters a second at a screen reader's usual rate, and a
  // moment to begin.
  const auto speaking = std::chrono::milliseconds(300 + 70 * text.size());
  screenReaderSpeaksUntil_ = std::max(screenReaderSpeaksUntil_, std::chrono::steady_clock::now() + speaking);
}

void Program::Button3Click() {
  form2->show();
  form2->raise();
  // The keyboard goes with it, also where no window manager hands it over,
  // so that a screen reader follows into the generator.
  form2->activateWindow();
}

void Program::RefreshViews() {
  QString status = latency.Count() == 0
                       ? QStringLiteral("Latency: no cue yet.")
                       : QStringLiteral("Latency, frame to cue: median %1 ms of the last %2.")
                             .arg(latency.Median(), 0, 'f', 1)
                             .arg(latency.Count());
  if (session_->balance().Muted()) status = QStringLiteral("Sound muted (%1 brings it back). ").arg(KeysOf(KeyAction::Mute)) + status;
  if (!cameraNews_.isEmpty()) status += QLatin1Char(' ') + cameraNews_;
  if (!snapshotNews_.isEmpty()) status += QLatin1Char(' ') + snapshotNews_;
  form1->ShowStatus(status);
  SayCaptionChanges();
  form1->RefreshViews();
  form2->RefreshViews();
  RefreshAccessibleState(form2);
}

}  // namespace earsight
