#include "SpokenProgram.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/SoundServerBackend.h"
#include "audio/TwoToneSignal.h"
#include "capture/Cameras.h"
#include "keys/KeyHelp.h"
#include "platform/StderrMessages.h"
#include "speech/CueWords.h"
#include "speech/FliteSpeaker.h"
#include "speech/SpokenMessages.h"

namespace earsight {

namespace {

constexpr int kVolumeSteps = 1;    // one step of the field: 2000 of 65535
constexpr int kBalanceStep = 10;   // of the bar's 0..100
constexpr double kSpeechStep = 0.1;  // of the voice's rate (-1..1) and volume
// The quietest the keys make the voice: they never silence it (speech off does).
constexpr double kQuietestSpeech = 0.1;

// One key's step, kept on tenths so that steps add up exactly.
double Stepped(double value, double step, double low, double high) {
  return std::clamp(std::round((value + step) * 10) / 10, low, high);
}

}  // namespace

SpokenProgram::SpokenProgram(const ProgramOptions& options)
    : session_([&] {
        SessionOptions sessionOptions;
        sessionOptions.messages = options.messages;
        if (sessionOptions.messages == nullptr) {
          ownMessages_ = std::make_unique<StderrMessages>();
          sessionOptions.messages = ownMessages_.get();
        }
        sessionOptions.driver = options.driver;
        if (sessionOptions.driver == nullptr) {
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
      keptSettings_(options.profile),
      profile_(options.profile) {
  if (options.persistentVolume) {
    // Like a mixer setting: full on the first run, then as the user left it;
    // the cues' balances and muting are no setting of the user's.
    session_->sound().volume().SetWord(options.profileSettings != nullptr ? options.profileSettings->cueVolume
                                                      : LoadProfile(options.profile).cueVolume);
    QObject::connect(session_.get(), &Session::userVolumeSet, [this](uint32_t word) {
      keptSettings_.Change([word](Settings& settings) { settings.cueVolume = word; });
    });
  }
  session_->guard().AfterEvent = [this] {
    SayCaptionChanges();
    if (AfterEvent) AfterEvent();
  };
  WireSession(options);
  WireSource();
}

SpokenProgram::~SpokenProgram() { ShutDown(); }

void SpokenProgram::ShutDown() {
  if (std::exchange(shutDown_, true)) return;
  resumedOnce_.reset();
  session_->guard().AfterEvent = nullptr;  // nothing told or shown while it goes
  headphoneCheck_.reset();
  // Out of the engine before it goes; nothing is said from here on.
  announcer_.SetSpeaker(nullptr);
  ownSpeaker_.reset();
  errorSignal_.reset();
  screenReader_.reset();
  session_->ShutDown();
  QObject::disconnect(session_.get(), nullptr, nullptr, nullptr);  // its listeners here go first
  ownDriver_.reset();
}

void SpokenProgram::WireSession(const ProgramOptions& options) {
  Session* session = session_.get();
  QObject::connect(session, &Session::frameGrabbed, [this] { latency_.FrameArrived(); });
  QObject::connect(session, &Session::cueSoundQueued, [this] { latency_.CueLeft(); });
  QObject::connect(session, &Session::cueIssued, [this](const IssuedCue& cue) {
    if (cue.kind == IssuedCue::Kind::Sweep) lastBands_ = cue.bands;
  });

  announcer_.SetSpeaker(options.speaker);
  errorSignal_ = std::make_unique<TwoToneSignal>(session_->sound().mixer());
  announcer_.SetErrorSignal([this] { errorSignal_->Play(); });
  announcer_.SetNoVoice([] {
    std::fputs("earsight: the speech voice could not be loaded (Debian: libflite1, which brings the Flite "
               "voices); errors sound as two tones instead\n",
               stderr);
  });
  if (options.speech) SpeechOn(false);
  headphoneCheck_ = std::make_unique<HeadphoneCheck>(*session_, announcer_, [this] {
    keptSettings_.Change([](Settings& settings) { settings.introductionGiven = true; });
  });
  // No speech over the pulses, which play on after the sweep returns, and no
  // pulses over speech: what is said is heard in one piece.
  QObject::connect(session, &Session::sweepBegan, [this] { announcer_.SweepBegan(); });
  QObject::connect(session, &Session::sweepPlayedOut, [this] { announcer_.SweepEnded(); });
  announcer_.SetSweepCut([session] { session->CutSweep(); });
  session->SetSweepHold([this] { return announcer_.Holding() || ScreenReaderSpeaking(); });
  announcer_.SetNotice([this](const QString& text) {
    if (OnNotice) OnNotice(text);
    HoldForScreenReader(text);
  });
  // A screen reader reads the error's message box itself.
  QObject::connect(session, &Session::errorRaised,
                   [this](const QString& message) { announcer_.Say(SpokenError(message), Topic::Error, Reach::VoiceOnly); });
  QObject::connect(session, &Session::soundRecovered, [this] { announcer_.Say(QStringLiteral("Sound is back.")); });
  QObject::connect(session, &Session::generatorMessageShown, [this](const QString& message) {
    announcer_.Say(SpokenError(message), Topic::Error, Reach::VoiceOnly);
  });
  saidState_ = session->State();
  QObject::connect(session, &Session::stateChanged, [this](const SessionState& state) {
    SessionState said = state;
    if (startWaitTold_ && session_->HandlerWaiting()) {
      // Another click's change while the Start waits: the start is told when it has come.
      said.run = saidState_.run;
    } else if (state.run != saidState_.run) {
      announcer_.Say(state.run == RunState::Repeating ? QStringLiteral("started") : QStringLiteral("stopped"));
      startWaitTold_ = false;  // the start it told of has come, or ended
    }
    // The mode is said when it changes, by list, typing or key.
    if (state.mode != saidState_.mode)
      announcer_.Say(ModeWords(ModeIndex(state.mode), session_->panel().ComboBox1.Text()), Topic::Mode);
    saidState_ = said;
  });
  QObject::connect(session, &Session::snapshotSaved, [this](const QString& path) { newSnapshot_ = path; });
  // A Once whose source had not brought its first frame ends after its click
  // returned: what it goes on to do is the user's action still, so its words
  // are one text that waits for its sweep, and where its picture went is told
  // as it ends.
  QObject::connect(session, &Session::clickResumed, [this] {
    if (onceWaited_ && !resumedOnce_) resumedOnce_.emplace(announcer_);
  });
  QObject::connect(session, &Session::clickDone, [this, session] {
    // A kept Once runs after the click that waited: told when it has ended.
    if (!onceWaited_ || session->HandlerWaiting() || session->ClickKept()) return;
    onceWaited_ = false;
    SayCaptionChanges();
    SayNewSnapshot();
    resumedOnce_.reset();
  });
}

void SpokenProgram::WireSource() {
  const auto what = [](bool camera) { return camera ? QStringLiteral("Camera") : QStringLiteral("Source"); };
  QObject::connect(session_.get(), &Session::sourceLost, [this, what](const SourceLoss& loss) {
    // The status line shows the reason as it came; what is heard is said in
    // words of the program's own.
    lostCamera_ = loss.camera;
    cameraNews_ = QStringLiteral("%1 lost (%2); using the fallback picture.").arg(what(loss.camera), loss.why);
    announcer_.Say(SpokenSourceLoss(loss.camera, loss.cause), Topic::Error);
    News();
  });
  QObject::connect(session_.get(), &Session::sourceRecovered, [this, what] {
    cameraNews_ = QStringLiteral("%1 is back.").arg(what(lostCamera_));
    announcer_.Say(cameraNews_);
    News();
  });
}

void SpokenProgram::WatchScreenReader() {
  if (screenReader_) return;
  screenReader_ = std::make_unique<ScreenReaderWatch>();
  QObject::connect(screenReader_.get(), &ScreenReaderWatch::activeChanged, screenReader_.get(), [this] { ChooseVoice(); });
  ChooseVoice();
}

void SpokenProgram::ChooseVoice() {
  const bool reader = screenReader_ != nullptr && screenReader_->Active();
  announcer_.SetVoiceForNotices(!reader || LoadProfile(profile_).voiceWithScreenReader);
}

void SpokenProgram::HoldForScreenReader(const QString& text) {
  if (screenReader_ == nullptr || !screenReader_->Active()) return;
  // About 14 characters a second at a screen reader's usual rate, and a
  // moment to begin.
  const auto speaking = std::chrono::milliseconds(300 + 70 * text.size());
  screenReaderSpeaksUntil_ = std::max(screenReaderSpeaksUntil_, std::chrono::steady_clock::now() + speaking);
}

QString SpokenProgram::StatusNews() const {
  QStringList news;
  if (!cameraNews_.isEmpty()) news << cameraNews_;
  if (!snapshotNews_.isEmpty()) news << snapshotNews_;
  return news.join(QLatin1Char(' '));
}

void SpokenProgram::SpeechOn(bool say) {
  if (announcer_.speaker() == nullptr) {
    ownSpeaker_ = std::make_unique<FliteSpeaker>(session_->sound().mixer());
    announcer_.SetSpeaker(ownSpeaker_.get());
  }
  // As the profile has them now: the windows and other runs may have changed them.
  VoiceAsSet(LoadProfile(profile_));
  if (say) announcer_.SetEnabled(true);
  else announcer_.SetEnabledQuietly(true);
}

void SpokenProgram::Say(const QString& text) { announcer_.Say(text); }

void SpokenProgram::SayUnmuted(bool wasMuted) {
  if (wasMuted && !session_->Muted()) announcer_.Say(QStringLiteral("sound on"));
}

void SpokenProgram::Greet() {
  QString mode = ModeWords(ModeIndex(session_->Mode()), session_->panel().ComboBox1.Text());
  if (!mode.isEmpty()) mode[0] = mode[0].toUpper();
  announcer_.Say(QStringLiteral("earsight. %1. %2 says the keys.").arg(mode, SpokenKeyNames(KeysOf(KeyAction::Help))));
}

void SpokenProgram::Help(bool repeated) {
  if (HelpWords) return announcer_.Say(HelpWords(repeated));
  if (OnHelp) OnHelp();
}

void SpokenProgram::Button1Click() {
  const ActionScope scope(announcer_);
  session_->Button1Click();
  // A Start whose source has not brought its first picture is told when the
  // picture came (up to seconds later): the press is answered now, and a Stop
  // before the picture came ends a start the user heard of.
  const bool startWaits = session_->HandlerWaiting() && session_->State().run == RunState::Repeating &&
                          saidState_.run != RunState::Repeating;
  if (startWaits && !startWaitTold_) {
    announcer_.Say(QStringLiteral("starting, waiting for the first picture"));
  } else if (!startWaits && startWaitTold_ && session_->State().run == RunState::Idle &&
             saidState_.run == RunState::Idle) {
    announcer_.Say(QStringLiteral("stopped"));
  }
  startWaitTold_ = startWaits;
}

void SpokenProgram::Button2Click() {
  const ActionScope scope(announcer_);
  // Told also when the Once failed after the snapshot was written.
  struct AfterOnce {
    SpokenProgram& program;
    // What the Once did first, where its picture went after: one text.
    ~AfterOnce() {
      program.SayCaptionChanges();
      program.SayNewSnapshot();
    }
  } after{*this};
  session_->Button2Click();
  onceWaited_ = onceWaited_ || session_->OnceWaitingOrKept();
}

void SpokenProgram::SayNewSnapshot() {
  if (newSnapshot_.isEmpty()) return;
  const QFileInfo file(newSnapshot_);
  newSnapshot_.clear();
  const QString folder = QDir::toNativeSeparators(file.absolutePath());
  snapshotNews_ = QStringLiteral("Snapshot: %1 in %2.").arg(file.fileName(), folder);
  announcer_.Say(QStringLiteral("Snapshot saved as %1, in the folder %2.").arg(file.fileName(), folder));
}

void SpokenProgram::Act(KeyAction action) {
  // A key cuts what is being said, as with a screen reader (which stops on a
  // key by itself), and what it does is said as one text.
  const ActionScope scope(announcer_);
  screenReaderSpeaksUntil_ = {};
  const bool repeated = lastAction_ == action;
  lastAction_ = action;
  // Any key skips the introduction, and then does what it does.
  if (action != KeyAction::Quit) headphoneCheck_->Skip();
  Perform(action, repeated);
}

void SpokenProgram::Perform(KeyAction action, bool repeated) {
  Session& session = *session_;
  const auto Guarded = [&session](const std::function<void()>& handler) { session.Guarded(handler); };
  switch (action) {
    case KeyAction::Once:
      return Guarded([this] { Button2Click(); });
    case KeyAction::StartStop:
      return Guarded([this] { Button1Click(); });
    case KeyAction::NextMode:
    case KeyAction::PreviousMode:
      return Guarded([this, action] {
        const int count = static_cast<int>(session_->panel().ComboBox1.Items().size());
        const int step = action == KeyAction::NextMode ? 1 : count - 1;
        const int mode = ModeIndex(session_->Mode());
        const int from = mode < 0 ? (step == 1 ? count - 1 : 0) : mode;
        session_->SetMode(ModeFromIndex((from + step) % count));
      });
    case KeyAction::VolumeUp:
    case KeyAction::VolumeDown:
      // Said also when the field stands at its limit and nothing changed.
      return Guarded([this, action] {
        SpinFieldModel& field = session_->panel().DDSpinEdit1;
        const bool wasMuted = session_->Muted();
        field.StepBy(action == KeyAction::VolumeUp ? kVolumeSteps : -kVolumeSteps);
        // A step ends muting through the field; at its limit the step changes
        // nothing, and the key still brings the sound back.
        if (session_->Muted()) session_->Unmute();
        SayUnmuted(wasMuted);
        announcer_.Say(VolumeWords(field.Value(), field.settings().maximum), Topic::Volume);
      });
    case KeyAction::BalanceLeft:
    case KeyAction::BalanceRight:
      return Guarded([this, action] {
        ScrollBarModel& bar = session_->panel().ScrollBar1;
        const bool wasMuted = session_->Muted();
        bar.SetPosition(bar.Position() + (action == KeyAction::BalanceRight ? kBalanceStep : -kBalanceStep));
        if (session_->Muted()) session_->Unmute();
        SayUnmuted(wasMuted);
        announcer_.Say(BalanceWords(bar.Position(), bar.Max()), Topic::Balance);
      });
    case KeyAction::Mute:
      return Guarded([this] {
        if (session_->Muted()) session_->Unmute();
        else session_->Mute();
        announcer_.Say(session_->Muted() ? QStringLiteral("muted") : QStringLiteral("sound on"));
      });
    case KeyAction::OpenGenerator:
      if (OnOpenGenerator) Guarded(OnOpenGenerator);
      return;
    case KeyAction::GeneratorPlay:
      return Guarded([this] { session_->generatorPanel().btnPlayClick(); });
    case KeyAction::CloseGenerator:
      if (OnCloseGenerator) OnCloseGenerator();  // the window's own close: its handler runs guarded
      return;
    case KeyAction::Explain:
      // A summary first; pressed again, each band.
      announcer_.Say(ExplainLastCue(repeated));
      return;
    case KeyAction::SpeakLatency:
      announcer_.Say(LatencyWords(latency_.Median(), latency_.Count()));
      return;
    case KeyAction::ToggleSpeech:
      if (announcer_.Enabled()) announcer_.SetEnabled(false);
      else SpeechOn();
      return;
    case KeyAction::VoiceWithScreenReader: {
      bool with = false;
      keptSettings_.Change([&with](Settings& settings) { with = settings.voiceWithScreenReader = !settings.voiceWithScreenReader; });
      ChooseVoice();
      announcer_.Say(with ? QStringLiteral("own voice also with a screen reader")
                          : QStringLiteral("own voice quiet while a screen reader runs"));
      return;
    }
    case KeyAction::SpeechSlower:
    case KeyAction::SpeechFaster:
    case KeyAction::SpeechQuieter:
    case KeyAction::SpeechLouder:
      return ChangeVoice(action);
    case KeyAction::HeadphoneCheck:
      headphoneCheck_->Start();
      return;
    case KeyAction::Help:
      return Help(repeated);
    case KeyAction::Quit:
      if (OnQuit) OnQuit();
      return;
  }
}

void SpokenProgram::VoiceAsSet(const Settings& settings) {
  Speaker* speaker = announcer_.speaker();
  if (speaker == nullptr) return;
  speaker->SetRate(settings.speechRate);
  speaker->SetVolume(settings.speechVolume);
}

void SpokenProgram::ChangeVoice(KeyAction action) {
  Settings changed;
  keptSettings_.Change([&](Settings& settings) {
    if (action == KeyAction::SpeechSlower || action == KeyAction::SpeechFaster)
      settings.speechRate = Stepped(settings.speechRate, action == KeyAction::SpeechFaster ? kSpeechStep : -kSpeechStep, -1, 1);
    else
      settings.speechVolume = Stepped(settings.speechVolume, action == KeyAction::SpeechLouder ? kSpeechStep : -kSpeechStep,
                                      kQuietestSpeech, 1);
    changed = settings;
  });
  VoiceAsSet(changed);
  // Said in the new voice, also when it stands at its limit.
  if (action == KeyAction::SpeechSlower || action == KeyAction::SpeechFaster)
    announcer_.Say(SpeechRateWords(changed.speechRate), Topic::SpeechRate);
  else
    announcer_.Say(SpeechVolumeWords(changed.speechVolume), Topic::SpeechVolume);
}

void SpokenProgram::FirstRunCheck() {
  if (!LoadProfile(profile_).introductionGiven) headphoneCheck_->Start(CheckLength::FirstStart);
}

void SpokenProgram::SayCaptionChanges() {
  // The click, its key or the program's own end of it: said however it came.
  // While a Once waits for its source's first frame its caption is in flux
  // (a bird mode's Once shows Stop until its sweep is done): what it came to
  // is said when it has ended. A tram sound stopped while a Start waits is said at once.
  const OnceState once = session_->State().once;
  if (once != saidOnce_ && !session_->OnceWaitingOrKept()) {
    announcer_.Say(once == OnceState::Playing ? QStringLiteral("tram sound playing, %1 stops it").arg(KeysOf(KeyAction::Once))
                                              : QStringLiteral("tram sound stopped"));
    saidOnce_ = once;
  }
  // The generator: only what the user's press or close came to. A bird sweep
  // starts and stops it for every band, which no one wants to hear.
  switch (session_->sound().TakeGeneratorNews()) {
    case PlayNews::None:
      return;
    case PlayNews::Playing:
      return announcer_.Say(QStringLiteral("generator playing"));
    case PlayNews::Stopped:
      return announcer_.Say(QStringLiteral("generator stopped"));
    case PlayNews::PulsePlayed:
      return announcer_.Say(QStringLiteral("pulse played"));
  }
}

QString SpokenProgram::ExplainLastCue(bool full) const {
  const AnalysisMode mode = session_->Mode();
  if (mode == AnalysisMode::Birds) {
    const int maxX = session_->frames().frame().MaxX;
    return full ? BirdWords(lastBands_, maxX) : BirdSummaryWords(lastBands_, maxX);
  }
  if (mode == AnalysisMode::None) return ModeWords(ModeIndex(mode), QString());
  const WaveVolume& volume = session_->sound().volume();
  const ScrollBarModel& bar = session_->panel().ScrollBar1;
  return TramWords(volume.Left(), volume.Right(), bar.Position(), bar.Max());
}

void SpokenProgram::ChooseCamera(int index) {
  const QStringList names = CameraNames();
  if (GstCaptureDriver* driver = captureDriver()) {
    CaptureSource source = driver->Source();
    source.kind = CaptureSource::Kind::Camera;
    source.camera = QString::number(index);
    driver->SetSource(source);
  }
  TellCameraNews(QStringLiteral("Camera: %1, from the next acquisition.").arg(names.value(index, QString::number(index))));
}

void SpokenProgram::TellCameraNews(const QString& news) {
  cameraNews_ = news;
  announcer_.Say(cameraNews_);
  News();
}

}  // namespace earsight
