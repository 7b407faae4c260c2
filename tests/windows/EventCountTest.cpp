#include <gtest/gtest.h>

#include <QAccessible>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include "windows/Program.h"
#include "support/EventLoop.h"
#include "support/Fakes.h"
#include "support/QStringPrinter.h"
#include "support/TemporarySettings.h"
#include "widgets/AccessibleWidgets.h"
#include "windows/Form2.h"

namespace earsight {
namespace {

// Everything the program raises for assistive technology while it lives: the
// events a screen reader would get, the status line's apart (it tells its text
// at most once a second, however fast the test runs), and the texts of the
// notices among them, which a screen reader speaks wherever the focus is.
class EventRecorder {
 public:
  EventRecorder() {
    total_ = 0;
    statusLine_ = 0;
    notices_.clear();
    kinds_.clear();
    previous_ = QAccessible::installUpdateHandler(Record);
  }
  ~EventRecorder() { QAccessible::installUpdateHandler(previous_); }
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  int Total() const { return total_; }
  int StatusLine() const { return statusLine_; }
  const QStringList& Notices() const { return notices_; }
  // "type: count" for each kind of event, for a failure's message.
  std::string Kinds() const {
    QStringList kinds;
    for (auto it = kinds_.begin(); it != kinds_.end(); ++it)
      kinds << QStringLiteral("0x%1: %2").arg(it.key(), 0, 16).arg(it.value());
    return kinds.join(QStringLiteral(", ")).toStdString();
  }

 private:
  static void Record(QAccessibleEvent* event) {
    ++total_;
    ++kinds_[static_cast<int>(event->type())];
    QObject* object = event->object();
    if (object == nullptr && event->accessibleInterface() != nullptr) object = event->accessibleInterface()->object();
    if (qobject_cast<TextLine*>(object) != nullptr) ++statusLine_;
    if (auto* notice = qobject_cast<NoticeLine*>(object); notice != nullptr && event->type() == QAccessible::ObjectShow)
      notices_ << notice->text();
  }
  static inline int total_ = 0;
  static inline int statusLine_ = 0;
  static inline QStringList notices_;
  static inline QHash<int, int> kinds_;
  QAccessible::UpdateHandler previous_ = nullptr;
};

// What a screen reader may get from a 10 s run at the 300 ms time step: a
// notice and a rename for each of the user's two keys, the status line's
// seconds, and little else.
constexpr int kEventLimit = 50;
constexpr int kTicksIn10s = 33;
constexpr int kStatusLineIn10s = 10;  // its texts, told at most once a second

// The program as a screen reader's user runs it: its generator plays into the
// engine's own voice, which plays only as the test pulls sound, 10 ms at a
// time, so that a run's 300 ms between ticks take no 300 ms here. Needs Qt's
// bridge to the accessibility bus (scripts/with-accessibility-bus.sh): only
// then does Qt hand out its events at all.
class EventCount : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
      (void)QTest::qWaitFor([] { return QAccessible::isActive(); }, 20000);
    if (!QAccessible::isActive()) GTEST_SKIP() << "no accessibility bus: Qt raises no events to count";
    driver.frame = testing::GreyFrame(352, 288, 90);
    for (int x = 0; x < 352; x += 40)  // a few edges for the birds to find
      for (int y = 0; y < 288; ++y) driver.frame.setPixel(x, y, qRgb(240, 240, 240));
    program.Show();
  }
  ProgramOptions Options() {
    ProgramOptions options;
    options.snapshotDir = dir.path();
    options.persistentVolume = false;
    options.messages = &messages;
    options.driver = &driver;
    options.audioBackend = &audio;
    return options;
  }
  GeneratorPanel& generator() { return program.session().generatorPanel(); }
  // The sound of `ms` milliseconds played, and what it let happen.
  void Play(int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      audio.Pull(441);
      QCoreApplication::processEvents();
    }
  }
  // A 10 s repeating run, started and stopped by its key, at the default 300 ms
  // time step; the test's ticks stand for the timer's.
  void TenSecondRun() {
    ASSERT_EQ(program.panel().DDSpinEdit2.Value(), 300);
    program.Act(KeyAction::StartStop);
    program.Timer1().SetEnabled(false);
    for (int i = 0; i < kTicksIn10s; ++i) {
      program.Timer1().OnTimer();
      Play(300);
    }
    program.Act(KeyAction::StartStop);
  }
  // Plays on until a notice with this text has come (the notices wait for the
  // sweep's pulses to play).
  bool NoticeComes(const EventRecorder& events, const QString& text) {
    return testing::SpinUntil([&] {
      Play(10);
      return events.Notices().contains(text);
    }, 30000);
  }
  // The generator quiet again for the next case: a run in the continuous mode
  // may leave its last band playing.
  void StopGenerator() {
    if (generator().btnPlay.Is("Stop")) program.Act(KeyAction::GeneratorPlay);
    ASSERT_TRUE(generator().btnPlay.Is("Play"));
    Play(100);
  }

  testing::TemporarySettings settings;
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::FakeCaptureDriver driver;
  testing::ManualAudioBackend audio;
  Program program{Options()};
};

// The bird sweep sets the generator's fields and presses its Play for every
// band: none of that reaches a screen reader, whatever the generator's mode,
// its window shown or not, and in every analysis mode. The user's own start
// and stop of the run are told, once each.
TEST_F(EventCount, ARunTellsOnlyTheUsersOwnKeys) {
  const struct {
    const char* generatorMode;
    bool windowShown;
  } generatorCases[] = {{"Pulse", false}, {"Continuous", false}, {"Continuous", true}, {"Pulse", true}};
  for (const auto& generatorCase : generatorCases) {
    program.session().Guarded([&] {
      generator().ComboBox1.SetItemIndex(static_cast<int>(generator().ComboBox1.Items().indexOf(
          QLatin1String(generatorCase.generatorMode))));
    });
    if (generatorCase.windowShown) program.Button3Click();
    else program.form2()->close();
    for (int mode = 0; mode < 4; ++mode) {
      program.session().SetMode(ModeFromIndex(mode));
      Play(100);
      const std::string what = std::string(generatorCase.generatorMode) +
                               (generatorCase.windowShown ? ", window shown" : ", window hidden") + ", analysis mode " +
                               std::to_string(mode);
      const EventRecorder events;
      TenSecondRun();
      EXPECT_TRUE(NoticeComes(events, QStringLiteral("stopped"))) << what << ": " << events.Notices().join(" | ").toStdString();
      EXPECT_EQ(events.Notices(), (QStringList{QStringLiteral("started"), QStringLiteral("stopped")})) << what;
      EXPECT_LT(events.Total() - events.StatusLine() + kStatusLineIn10s, kEventLimit)
          << what << ": " << events.Total() << " events (" << events.StatusLine()
          << " of the status line): " << events.Kinds();
      EXPECT_TRUE(messages.errors.isEmpty()) << what << ": " << messages.errors.join('\n').toStdString();
      StopGenerator();
    }
  }
}

// The user's own press of the generator's Play is told once, with its window
// shown or hidden behind the main window's key: playing, stopped, or the one
// pulse of the pulse mode.
TEST_F(EventCount, TheUsersGeneratorPressIsToldOnce) {
  const struct {
    const char* generatorMode;
    const char* told;
  } presses[] = {
      {"Continuous", "generator playing"},
      {"Continuous", "generator stopped"},
      {"Pulse", "pulse played"},
      {"Pulse", "pulse played"},
  };
  for (bool shown : {false, true}) {
    if (shown) {
      program.Button3Click();
      Play(100);  // the window's own opening and focus told before the count
    }
    for (const auto& press : presses) {
      program.session().Guarded([&] {
        generator().ComboBox1.SetItemIndex(
            static_cast<int>(generator().ComboBox1.Items().indexOf(QLatin1String(press.generatorMode))));
      });
      const EventRecorder events;
      program.Act(KeyAction::GeneratorPlay);
      Play(100);
      const std::string what = std::string(press.told) + (shown ? ", window shown" : ", window hidden");
      EXPECT_EQ(events.Notices(), QStringList{QLatin1String(press.told)}) << what;
      // The notice, and the button's new name where its window shows it.
      EXPECT_LE(events.Total(), 4) << what << ": " << events.Kinds();
    }
  }
}

}  // namespace
}  // namespace earsight
