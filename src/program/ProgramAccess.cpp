// The program's keyboard shortcuts, speech, latency figures and camera menu:
// ways to reach the windows' controls for people who cannot see them.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "Program.h"
#include "capture/Cameras.h"
#include "cue/WaveVolumeAccess.h"
#include "keys/KeyHelp.h"
#include "speech/CueWords.h"
#include "speech/FliteSpeaker.h"
#include "speech/SpokenMessages.h"
#include "windows/Accessibility.h"
#include "windows/Form1.h"
#include "windows/Form2.h"
#include "windows/KeyListWindow.h"
#include "windows/WindowShortcuts.h"

namespace earsight {

namespace {

constexpr int kVolumeSteps = 1;    // one step of the field: 2000 of 65535
constexpr int kBalanceStep = 10;   // of the bar's 0..100
constexpr double kSpeechStep = 0.1;  // of the voice's rate (-1..1) and volume
// The quietest the keys make the voice: they never silence it (speech off does).
constexpr double kQuietestSpeech = 0.1;

// The keys each window takes, and of those the ones its help says, most used first.
constexpr KeyAction kMainWindowKeys[] = {
    KeyAction::Once,         KeyAction::StartStop,  KeyAction::NextMode,       KeyAction::PreviousMode,
    KeyAction::VolumeUp,     KeyAction::VolumeDown, KeyAction::BalanceLeft,    KeyAction::BalanceRight,
    KeyAction::Mute,         KeyAction::OpenGenerator, KeyAction::GeneratorPlay, KeyAction::Explain,
    KeyAction::SpeakLatency, KeyAction::ToggleSpeech, KeyAction::VoiceWithScreenReader, KeyAction::HeadphoneCheck,
    KeyAction::Help};
constexpr KeyAction kMainWindowHelp[] = {KeyAction::StartStop, KeyAction::Once,     KeyAction::NextMode,
                                         KeyAction::PreviousMode, KeyAction::VolumeUp, KeyAction::VolumeDown,
                                         KeyAction::Mute,      KeyAction::Explain,  KeyAction::OpenGenerator};
constexpr KeyAction kGeneratorKeys[] = {KeyAction::GeneratorPlay, KeyAction::CloseGenerator, KeyAction::Mute,
                                        KeyAction::Explain,       KeyAction::SpeakLatency,   KeyAction::ToggleSpeech,
                                        KeyAction::VoiceWithScreenReader, KeyAction::Help};
constexpr KeyAction kGeneratorHelp[] = {KeyAction::GeneratorPlay, KeyAction::CloseGenerator, KeyAction::Mute};

// The windows' keys as the shortcut table names them.
std::vector<KeyText> WindowKeyTexts(std::span<const KeyAction> actions) {
  std::vector<KeyText> texts;
  for (const ShortcutEntry& entry : Shortcuts()) {
    if (std::find(actions.begin(), actions.end(), entry.action) != actions.end())
      texts.push_back({entry.action, KeysOf(entry.action), QString::fromUtf8(entry.what)});
  }
  return texts;
}

// One key's step, kept on tenths so that steps add up exactly.
double Stepped(double value, double step, double low, double high) {
  return std::clamp(std::round((value + step) * 10) / 10, low, high);
}

}  // namespace

void Program::WireAccess(const ProgramOptions&) {
  if (GstCaptureDriver* driver = captureDriver()) {
    const auto what = [driver] {
      return driver->Source().kind == CaptureSource::Kind::Camera ? QStringLiteral("Camera") : QStringLiteral("Source");
    };
    QObject::connect(driver, &GstCaptureDriver::sourceLost, form1, [this, what, driver](const QString& why) {
      // The status line shows the reason as it came; what is heard is said in
      // words of the program's own.
      cameraNews_ = QStringLiteral("%1 lost (%2); using the fallback picture.").arg(what(), why);
      const bool camera = driver->Source().kind == CaptureSource::Kind::Camera;
      announcer_.Say(SpokenSourceLoss(camera, driver->LastLossCause()), Topic::Error);
      RefreshSoon();
    });
    QObject::connect(driver, &GstCaptureDriver::sourceRecovered, form1, [this, what] {
      cameraNews_ = QStringLiteral("%1 is back.").arg(what());
      announcer_.Say(cameraNews_);
      RefreshSoon();
    });
  }

  const auto act = [this](KeyAction action) { Act(action); };
  InstallShortcuts(form1, kMainWindowKeys, act);
  InstallShortcuts(form2, kGeneratorKeys, act);
  QObject::connect(session_.get(), &Session::snapshotSaved, form1, [this](const QString& path) { newSnapshot_ = path; });

  auto* menu = new QMenu(form1->CameraButton());
  menu->setObjectName(QStringLiteral("CameraMenu"));
  menu->setAccessibleName(QStringLiteral("Cameras"));
  menu->setAccessibleDescription(QStringLiteral("The cameras there are; the chosen one is checked."));
  form1->CameraButton()->setMenu(menu);
  // Filled as it opens: the list is fresh, and start-up does not wait for the
  // media back end to enumerate devices.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
    FillCameraMenu();
    // The first item takes the keyboard as the menu opens, so that a screen
    // reader says where the focus went.
    QTimer::singleShot(0, menu, [menu] {
      if (menu->isVisible() && menu->activeAction() == nullptr && !menu->actions().isEmpty())
        menu->setActiveAction(menu->actions().first());
    });
  });
  RefreshViews();
}

void Program::RefreshSoon() {
  // News may come inside a handler, whose end refreshes the views anyway, or
  // between events, when nothing else would.
  QTimer::singleShot(0, form1, [this] { RefreshViews(); });
}

void Program::SpeechOn(bool say) {
  if (announcer_.speaker() == nullptr) {
    ownSpeaker_ = std::make_unique<FliteSpeaker>(session_->engine());
    announcer_.SetSpeaker(ownSpeaker_.get());
  }
  // As the profile has them now: the windows and other runs may have changed them.
  VoiceAsSet(LoadProfile(profile_));
  if (say) announcer_.SetEnabled(true);
  else announcer_.SetEnabledQuietly(true);
}

void Program::SayUnmuted(bool wasMuted) {
  if (wasMuted && !session_->balance().Muted()) announcer_.Say(QStringLiteral("sound on"));
}

void Program::SayGreeting() {
  QString mode = ModeWords(ModeIndex(session_->Mode()), panel.ComboBox1.Text());
  if (!mode.isEmpty()) mode[0] = mode[0].toUpper();
  announcer_.Say(QStringLiteral("earsight. %1. %2 says the keys.").arg(mode, SpokenKeyNames(KeysOf(KeyAction::Help))));
}

QString Program::KeyHelpHere() const {
  const QWidget* focus = QApplication::focusWidget();
  const bool generator = focus != nullptr && focus->window() == form2;
  const std::vector<KeyText> table = WindowKeyTexts(generator ? std::span<const KeyAction>(kGeneratorKeys)
                                                              : std::span<const KeyAction>(kMainWindowKeys));
  const QString more = QStringLiteral("%1 again shows all keys.").arg(SpokenKeyNames(KeysOf(KeyAction::Help)));
  return SpokenKeyHelp(table, DescribeFocus(focus), generator ? std::span<const KeyAction>(kGeneratorHelp)
                                                             : std::span<const KeyAction>(kMainWindowHelp),
                       more);
}

QString Program::WholeKeyList() {
  QStringList lines{QStringLiteral("earsight keys"), QString(), QStringLiteral("In the main window:")};
  lines << KeyListLines(WindowKeyTexts(kMainWindowKeys));
  lines << QString() << QStringLiteral("In the sound generator window:");
  lines << KeyListLines(WindowKeyTexts(kGeneratorKeys));
  lines << QString() << QStringLiteral("On the focused control:")
        << QStringLiteral("Tab, Shift+Tab: the next or the previous control")
        << QStringLiteral("Space, Return: press the focused button or open the camera menu")
        << QStringLiteral("Up, Down: step a number field, choose an analysis mode, a generator mode or a waveform")
        << QStringLiteral("Left, Right, Home, End: move the balance")
        << QStringLiteral("Escape: close this list");
  return lines.join(QLatin1Char('\n'));
}

void Program::Help(bool repeated) {
  if (ScreenOffHelp) return announcer_.Say(ScreenOffHelp(repeated));
  QWidget* focus = QApplication::focusWidget();
  if (helpJustSaid_ && focus == helpFocus_) {
    helpJustSaid_ = false;  // closed, the list leaves F1 speaking again
    if (keyList_ == nullptr) keyList_ = new KeyListWindow(form1);
    keyList_->ShowList(WholeKeyList(), focus != nullptr ? focus->window() : form1);
    return;
  }
  announcer_.Say(KeyHelpHere());
  helpJustSaid_ = true;
  helpFocus_ = focus;
}

void Program::Button2Click() {
  const ActionScope scope(announcer_);
  // Told also when the Once failed after the snapshot was written.
  struct AfterOnce {
    Program& program;
    // What the Once did first, where its picture went after: one text.
    ~AfterOnce() {
      program.SayCaptionChanges();
      program.SayNewSnapshot();
    }
  } after{*this};
  session_->Button2Click();
}

void Program::SayNewSnapshot() {
  if (newSnapshot_.isEmpty()) return;
  const QFileInfo file(newSnapshot_);
  newSnapshot_.clear();
  const QString folder = QDir::toNativeSeparators(file.absolutePath());
  snapshotNews_ = QStringLiteral("Snapshot: %1 in %2.").arg(file.fileName(), folder);
  announcer_.Say(QStringLiteral("Snapshot saved as %1, in the folder %2.").arg(file.fileName(), folder));
}

void Program::Act(KeyAction action) {
  // A key cuts what is being said, as with a screen reader (which stops on a
  // key by itself), and what it does is said as one text.
  const ActionScope scope(announcer_);
  screenReaderSpeaksUntil_ = {};
  if (action != KeyAction::Help) helpJustSaid_ = false;
  const bool repeated = lastAction_ == action;
  lastAction_ = action;
  // Any key skips the introduction, and then does what it does.
  if (action != KeyAction::Quit) headphoneCheck_->Skip();
  Perform(action, repeated);
}

void Program::Perform(KeyAction action, bool repeated) {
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
        const int count = static_cast<int>(panel.ComboBox1.Items().size());
        const int step = action == KeyAction::NextMode ? 1 : count - 1;
        const int mode = ModeIndex(session_->Mode());
        const int from = mode < 0 ? (step == 1 ? count - 1 : 0) : mode;
        session_->SetMode(ModeFromIndex((from + step) % count));
      });
    case KeyAction::VolumeUp:
    case KeyAction::VolumeDown:
      // Said also when the field stands at its limit and nothing changed.
      return Guarded([this, action] {
        const bool wasMuted = session_->balance().Muted();
        panel.DDSpinEdit1.StepBy(action == KeyAction::VolumeUp ? kVolumeSteps : -kVolumeSteps);
        // A step ends muting through the field; at its limit the step changes
        // nothing, and the key still brings the sound back.
        if (session_->balance().Muted()) session_->balance().Unmute();
        SayUnmuted(wasMuted);
        announcer_.Say(VolumeWords(panel.DDSpinEdit1.Value(), panel.DDSpinEdit1.settings().maximum), Topic::Volume);
      });
    case KeyAction::BalanceLeft:
    case KeyAction::BalanceRight:
      return Guarded([this, action] {
        const bool wasMuted = session_->balance().Muted();
        panel.ScrollBar1.SetPosition(panel.ScrollBar1.Position() + (action == KeyAction::BalanceRight ? kBalanceStep : -kBalanceStep));
        if (session_->balance().Muted()) session_->balance().Unmute();
        SayUnmuted(wasMuted);
        announcer_.Say(BalanceWords(panel.ScrollBar1.Position(), panel.ScrollBar1.Max()), Topic::Balance);
      });
    case KeyAction::Mute:
      return Guarded([this] {
        Balance& balance = session_->balance();
        if (balance.Muted()) balance.Unmute();
        else balance.Mute();
        announcer_.Say(balance.Muted() ? QStringLiteral("muted") : QStringLiteral("sound on"));
      });
    case KeyAction::OpenGenerator:
      return Guarded([this] { Button3Click(); });
    case KeyAction::GeneratorPlay:
      return Guarded([this] { session_->generatorPanel().btnPlayClick(); });
    case KeyAction::CloseGenerator:
      form2->close();  // the window's own close: its handler runs guarded
      return;
    case KeyAction::Explain:
      // A summary first; pressed again, each band.
      announcer_.Say(ExplainLastCue(repeated));
      return;
    case KeyAction::SpeakLatency:
      announcer_.Say(LatencyWords(latency.Median(), latency.Count()));
      return;
    case KeyAction::ToggleSpeech:
      if (announcer_.Enabled()) announcer_.SetEnabled(false);
      else SpeechOn();
      return;
    case KeyAction::VoiceWithScreenReader: {
      bool with = false;
      keptSettings.Change([&with](Settings& settings) { with = settings.voiceWithScreenReader = !settings.voiceWithScreenReader; });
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
      form1->close();  // as the window's own close, which quits
      return;
  }
}

void Program::VoiceAsSet(const Settings& settings) {
  Speaker* speaker = announcer_.speaker();
  if (speaker == nullptr) return;
  speaker->SetRate(settings.speechRate);
  speaker->SetVolume(settings.speechVolume);
}

void Program::ChangeVoice(KeyAction action) {
  Settings changed;
  keptSettings.Change([&](Settings& settings) {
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

void Program::FirstRunCheck() {
  if (!LoadProfile(profile_).introductionGiven) headphoneCheck_->Start(CheckLength::FirstStart);
}

void Program::SayCaptionChanges() {
  // The click, its key or the program's own end of it: said however it came.
  const OnceState once = session_->State().once;
  if (once != saidOnce_)
    announcer_.Say(once == OnceState::Playing ? QStringLiteral("tram sound playing, %1 stops it").arg(KeysOf(KeyAction::Once))
                                              : QStringLiteral("tram sound stopped"));
  saidOnce_ = once;
  // The generator: only what the user's press or close came to. A bird sweep
  // starts and stops it for every band, which no one wants to hear.
  switch (session_->playback().TakeNews()) {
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

QString Program::ExplainLastCue(bool full) const {
  const AnalysisMode mode = session_->Mode();
  if (mode == AnalysisMode::Birds)
    return full ? BirdWords(lastBands, session_->unit().MaxX) : BirdSummaryWords(lastBands, session_->unit().MaxX);
  if (mode == AnalysisMode::None) return ModeWords(ModeIndex(mode), QString());
  return TramWords(volume.Left(), volume.Right(), panel.ScrollBar1.Position(), panel.ScrollBar1.Max());
}

void Program::ChooseCamera(int index) {
  const QStringList names = CameraNames();
  if (GstCaptureDriver* driver = captureDriver()) {
    CaptureSource source = driver->Source();
    source.kind = CaptureSource::Kind::Camera;
    source.camera = QString::number(index);
    driver->SetSource(source);
  }
  cameraNews_ = QStringLiteral("Camera: %1, from the next acquisition.").arg(names.value(index, QString::number(index)));
  announcer_.Say(cameraNews_);
  RefreshViews();
}

void Program::FillCameraMenu() {
  QMenu* menu = form1->CameraButton()->menu();
  menu->clear();
  const QStringList names = CameraNames();
  const GstCaptureDriver* driver = captureDriver();
  const int current = driver == nullptr ? -1 : FindCamera(driver->Source().camera, names);
  if (names.isEmpty()) {
    // Enabled, so that the keyboard reaches it and a screen reader reads it;
    // choosing it says what to do.
    QAction* none = menu->addAction(QStringLiteral("No camera found"));
    QObject::connect(none, &QAction::triggered, menu, [this] {
      cameraNews_ = QStringLiteral("No camera found. Connect a camera and open the camera menu again.");
      announcer_.Say(cameraNews_);
      RefreshViews();
    });
    return;
  }
  for (int i = 0; i < names.size(); ++i) {
    QAction* item = menu->addAction(QStringLiteral("%1: %2").arg(i).arg(names[i]));
    item->setCheckable(true);
    item->setChecked(i == current);
    QObject::connect(item, &QAction::triggered, menu, [this, i] { ChooseCamera(i); });
  }
}

}  // namespace earsight
