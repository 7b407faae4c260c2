#include <gtest/gtest.h>

#include <algorithm>

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTest>
#include <chrono>
#include <cstring>

#include "windows/Program.h"
#include "support/AccessibleTree.h"
#include "support/EventLoop.h"
#include "support/FakeWaveOutDevice.h"
#include "support/Fakes.h"
#include "support/QStringPrinter.h"
#include "support/RecordingSpeaker.h"
#include "widgets/AccessibleWidgets.h"
#include "windows/Form1.h"
#include "windows/Form2.h"
#include "windows/KeyListWindow.h"

namespace earsight {
namespace {

using testing::FindAccessible;

QImage StepFrame() {
  QImage frame(352, 288, QImage::Format_RGB32);
  for (int x = 0; x < 352; ++x)
    for (int y = 0; y < 288; ++y) frame.setPixel(x, y, x < 100 ? qRgb(230, 230, 230) : qRgb(30, 30, 30));
  return frame;
}

// A whole session by keyboard alone: the only way in is a key on the active
// window, and the only way to find a control or read the outcome is what a
// screen reader gets (accessible names, values and descriptions).
class KeyboardSession : public ::testing::Test {
 protected:
  KeyboardSession() { driver.frame = StepFrame(); }
  ProgramOptions Options() {
    ProgramOptions options;
    options.snapshotDir = dir.path();
    options.persistentVolume = false;
    options.messages = &messages;
    options.driver = &driver;
    options.waveOut = &waveOut;
    options.audioBackend = &audio;
    options.speech = true;
    options.speaker = &speaker;
    return options;
  }
  static void Activate(QWidget* window) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }
  // A key to whatever has the focus in the active window, as a keyboard would.
  static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }
  // A button whose caption carries state is named after it.
  bool Shows(QWidget* window, const char* name) { return FindAccessible(window, QLatin1String(name)) != nullptr; }
  QVariant Value(QWidget* window, const char* name) {
    QAccessibleInterface* iface = FindAccessible(window, QLatin1String(name));
    if (iface == nullptr || iface->valueInterface() == nullptr) return {};
    return iface->valueInterface()->currentValue();
  }
  QString Text(QWidget* window, const char* name) {
    QAccessibleInterface* iface = FindAccessible(window, QLatin1String(name));
    return iface == nullptr ? QString() : iface->text(QAccessible::Value);
  }

  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::FakeCaptureDriver driver;
  testing::FakeWaveOutDevice waveOut;
  testing::ManualAudioBackend audio;
  testing::RecordingSpeaker speaker;
  Program program{Options()};
};

TEST_F(KeyboardSession, EverythingByKeysAlone) {
  QWidget* main = program.form1();
  program.Show();
  Activate(main);
  // The focus starts on a control of the window, as it does for a user; the
  // shortcuts must work whichever field holds it.
  QAccessibleInterface* volumeField = FindAccessible(main, QStringLiteral("Volume"));
  ASSERT_NE(volumeField, nullptr);
  volumeField->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  ASSERT_TRUE(QApplication::focusWidget() == volumeField->object() ||
              QApplication::focusWidget()->parentWidget() == volumeField->object());

  // A single acquisition in each mode: the three tram modes move the balance
  // to the bright left, the bird mode plays its pulses.
  for (int mode = 0; mode < 4; ++mode) {
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Text(main, "Analysis mode"), MainPanel::ModeItems()[mode]);
    const size_t writes = waveOut.WriteCount();
    Press(Qt::Key_F5);
    ASSERT_TRUE(messages.errors.isEmpty()) << mode << messages.errors.join(QLatin1Char('\n')).toStdString();
    if (mode < 3) {
      EXPECT_LT(Value(main, "Balance").toInt(), 50) << mode;
      EXPECT_TRUE(Shows(main, "Stop, the tram sound")) << mode;
      Press(Qt::Key_F5);  // the tram sound stops
      EXPECT_TRUE(Shows(main, "Once, single acquisition")) << mode;
      Press(Qt::Key_Right, Qt::AltModifier);  // back to the middle for the next mode
      Press(Qt::Key_Right, Qt::AltModifier);
    } else {
      EXPECT_GE(waveOut.WriteCount(), writes + 7);  // seven pulses at least
      EXPECT_TRUE(Shows(main, "Once, single acquisition"));
    }
  }
  EXPECT_EQ(program.latency().Count(), 4);

  // Volume and balance keys act on the same fields as typing and the arrows.
  const double volume = Value(main, "Volume").toDouble();
  Press(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(Value(main, "Volume").toDouble(), volume - 2000);
  Press(Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(Value(main, "Volume").toDouble(), volume);
  const int balance = Value(main, "Balance").toInt();
  Press(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(Value(main, "Balance").toInt(), balance - 10);
  const uint32_t word = program.volume().Word();
  ASSERT_NE(word, 0u);
  Press(Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(program.volume().Word(), 0u);
  Press(Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(program.volume().Word(), word);

  // A repeating run, started and stopped; a tick of it plays a sweep.
  Press(Qt::Key_F6);
  EXPECT_TRUE(Shows(main, "Stop, repeating run"));
  const size_t writes = waveOut.WriteCount();
  // One tick at the 2 s start-up interval; the limit is for a loaded machine.
  EXPECT_TRUE(QTest::qWaitFor([&] { return waveOut.WriteCount() >= writes + 7; }, 30000));
  Press(Qt::Key_F6);
  EXPECT_TRUE(Shows(main, "Start, repeating run"));
  EXPECT_GE(program.latency().Count(), 5);

  // The generator: opened, switched to continuous play, played and stopped, closed.
  Press(Qt::Key_G, Qt::ControlModifier);
  QWidget* generator = program.form2();
  ASSERT_TRUE(generator->isVisible());
  Activate(generator);
  QAccessibleInterface* mode = FindAccessible(generator, QStringLiteral("Generator mode"));
  ASSERT_NE(mode, nullptr);
  // Tab along the window's own order to the mode list.
  for (int i = 0; i < 40 && QApplication::focusWidget() != mode->object(); ++i) Press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), mode->object());
  Press(Qt::Key_Down);
  EXPECT_EQ(Text(generator, "Generator mode"), QStringLiteral("Continuous"));
  // Counted before the key: the worker may write its first blocks before the
  // key press returns.
  const size_t beforePlay = waveOut.WriteCount();
  Press(Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(Shows(generator, "Stop, sound generator"));
  EXPECT_TRUE(waveOut.WaitForWrites(beforePlay + 1));
  Press(Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(Shows(generator, "Play, sound generator"));
  Press(Qt::Key_Escape);
  EXPECT_FALSE(generator->isVisible());

  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  const QStringList said = speaker.Said();
  EXPECT_TRUE(said.contains(QStringLiteral("started")));
  EXPECT_TRUE(said.contains(QStringLiteral("stopped")));
  EXPECT_TRUE(said.contains(QStringLiteral("muted")));
  // A Once's outcome, then where its snapshot went, as one text.
  EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const QString& text) {
    return text.startsWith(QLatin1String("tram sound playing, F5 stops it. Snapshot saved as "));
  })) << said.join(QLatin1String(" | ")).toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("tram sound stopped")));
  EXPECT_TRUE(said.contains(QStringLiteral("generator playing")));
  EXPECT_TRUE(said.contains(QStringLiteral("generator stopped")));
}

// The generator's Play key says what it did, once each press, its window
// hidden: the one pulse of the pulse mode, the start and the stop of continuous
// play. A bird sweep presses Play for every band and says nothing of it.
TEST_F(KeyboardSession, TheGeneratorKeySaysWhatItDidAndASweepSaysNothingOfIt) {
  program.Show();
  Activate(program.form1());
  GeneratorPanel& generator = program.session().generatorPanel();
  ASSERT_EQ(generator.ComboBox1.Text(), QStringLiteral("Pulse"));
  const struct {
    const char* what;
    int mode;  // the generator's
    int key;
    const char* said;  // about the generator, or null for nothing
    size_t blocks;     // written at least
  } steps[] = {
      {"a pulse", 0, Qt::Key_P, "pulse played", 1},
      {"another pulse", 0, Qt::Key_P, "pulse played", 1},
      {"continuous play", 1, Qt::Key_P, "generator playing", 1},
      {"its stop", 1, Qt::Key_P, "generator stopped", 0},
      {"a bird Once in the pulse mode", 0, Qt::Key_F5, nullptr, 1},
      {"a bird Once in the continuous mode", 1, Qt::Key_F5, nullptr, 1},
  };
  for (const auto& step : steps) {
    program.session().Guarded([&] { generator.ComboBox1.SetItemIndex(step.mode); });
    speaker.log.clear();
    const size_t writes = waveOut.WriteCount();
    Press(step.key, step.key == Qt::Key_P ? Qt::ControlModifier : Qt::NoModifier);
    EXPECT_TRUE(waveOut.WaitForWrites(writes + step.blocks)) << step.what;
    QStringList said = speaker.Said();
    // Not the generator's: the Once's own outcome and where its snapshot went.
    said.removeIf([](const QString& text) {
      return text.startsWith(QLatin1String("tram sound playing, F5 stops it")) || text.startsWith(QLatin1String("Snapshot saved as "));
    });
    EXPECT_EQ(said, step.said ? QStringList{QLatin1String(step.said)} : QStringList()) << step.what;
  }
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
}

// Ctrl+L says the median latency, Ctrl+Shift+S turns the voice off and on;
// what the keys announce still reaches the notice line with the voice off.
TEST_F(KeyboardSession, LatencyAndSpeechKeys) {
  // The latency meter on a clock that steps 12 ms at each reading: a frame's
  // grab and its cue are one step apart.
  std::chrono::steady_clock::time_point now{};
  program.latency() = LatencyMeter([&now] { return now += std::chrono::milliseconds(12); });
  QWidget* main = program.form1();
  program.Show();
  Activate(main);
  auto* notice = main->findChild<NoticeLine*>();
  ASSERT_NE(notice, nullptr);
  const struct {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* said;    // by the voice, or null for nothing
    const char* notice;  // on the notice line afterwards
    bool snapshot = false;  // a Once: where its snapshot went is said after what it did
  } steps[] = {
      {"latency before any cue", Qt::Key_L, Qt::ControlModifier, "no latency measured yet", "no latency measured yet"},
      {"the first tram mode", Qt::Key_PageDown, Qt::ControlModifier, "mode 1, Trams (2 halves of brightness)",
       "mode 1, Trams (2 halves of brightness)"},
      {"a frame and its balance", Qt::Key_F5, Qt::NoModifier, "tram sound playing, F5 stops it",
       "tram sound playing, F5 stops it", true},
      {"latency of that frame", Qt::Key_L, Qt::ControlModifier, "latency 12 milliseconds, median of 1 frames",
       "latency 12 milliseconds, median of 1 frames"},
      {"speech off", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "speech off", "speech off"},
      {"latency unheard", Qt::Key_L, Qt::ControlModifier, nullptr, "latency 12 milliseconds, median of 1 frames"},
      {"the tram sound stopped, unheard", Qt::Key_F5, Qt::NoModifier, nullptr, "tram sound stopped"},
      {"speech on", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "speech on", "speech on"},
  };
  for (const auto& step : steps) {
    speaker.log.clear();
    Press(step.key, step.modifiers);
    QStringList said = speaker.Said();
    QString shown = notice->text();
    if (step.snapshot) {
      ASSERT_EQ(said.size(), 1) << step.what;
      EXPECT_EQ(said[0], shown);
      const qsizetype at = said[0].indexOf(QLatin1String(". Snapshot saved as "));
      ASSERT_GT(at, 0) << said[0].toStdString();
      EXPECT_TRUE(said[0].endsWith(QStringLiteral(", in the folder %1.").arg(dir.path()))) << said[0].toStdString();
      said[0].truncate(at);
      shown.truncate(at);
    }
    EXPECT_EQ(said, step.said ? QStringList{QLatin1String(step.said)} : QStringList()) << step.what;
    EXPECT_EQ(shown, QLatin1String(step.notice)) << step.what;
  }
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
}

// F1 says the focused control's own keys, then the window's main keys, then
// how to reach the whole list, in the window the focus is in; pressed again
// with the focus where it was, it shows the whole list, which Escape closes.
TEST_F(KeyboardSession, HelpKeyTellsTheKeysWhereTheFocusIsAndTwiceShowsThemAll) {
  program.Show();
  program.Button3Click();
  auto* notice = program.form1()->findChild<NoticeLine*>();
  ASSERT_NE(notice, nullptr);
  const struct {
    QWidget* window;
    const char* control;
    const char* begins;   // the control and its own keys
    const char* then;     // a key of the window, after those
    const char* absent;   // a key of the other window
  } rows[] = {
      {program.form1(), "DDSpinEdit1",
       "Volume. Up and Down step it; or type a number. Alt+Up, volume up. Alt+Down, volume down. Control+M, mute",
       "Also: F6, start or stop the repeating run.", "Control+P,"},
      {program.form1(), "Button1", "Start, repeating run. Space or Return presses it. F6, start or stop",
       "F5, single acquisition", "Escape"},
      {program.form1(), "ScrollBar1", "Balance. Left and Right move it; Home and End go to the ends. Alt+Left",
       "Control+Page Down, next analysis mode.", "Control+P,"},
      {program.form1(), "CameraButton", "Camera. Space or Return opens its menu.", "Control+G, open the sound generator.",
       "Escape"},
      {program.form2(), "btnPlay", "Play, sound generator. Space or Return presses it. Control+P, play or stop",
       "Also: Escape, close the sound generator", "F6"},
      {program.form2(), "seLfreq", "First song frequency, hertz. Up and Down step it", "Control+P, play or stop",
       "F5"},
  };
  for (const auto& row : rows) {
    Activate(row.window);
    auto* control = row.window->findChild<QWidget*>(QLatin1String(row.control));
    ASSERT_NE(control, nullptr) << row.control;
    control->setFocus(Qt::TabFocusReason);
    speaker.log.clear();
    Press(Qt::Key_F1);
    ASSERT_EQ(speaker.Said().size(), 1) << row.control;
    const QString said = speaker.Said().first();
    EXPECT_TRUE(said.startsWith(QLatin1String(row.begins))) << said.toStdString();
    EXPECT_GE(said.indexOf(QLatin1String(row.then)), static_cast<int>(std::strlen(row.begins))) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String(row.absent))) << row.absent << " in: " << said.toStdString();
    EXPECT_TRUE(said.endsWith(QLatin1String("F1 again shows all keys."))) << said.toStdString();
    EXPECT_EQ(notice->text(), said) << "a screen reader hears it too";
    EXPECT_EQ(said.count(QLatin1String("F6,")), row.window == program.form1() ? 1 : 0) << "each key once";
  }

  // Again, where the focus still is: the whole list, in a window of its own.
  speaker.log.clear();
  Press(Qt::Key_F1);
  EXPECT_TRUE(speaker.Said().isEmpty());
  KeyListWindow* list = program.keyList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(list));
  EXPECT_EQ(QApplication::focusWidget(), list->Text());
  EXPECT_TRUE(list->Text()->isReadOnly());
  EXPECT_EQ(list->Text()->textCursor().position(), 0) << "read from its first line";
  const QString text = list->Text()->toPlainText();
  for (const char* line : {"F5: single acquisition", "F6: start or stop the repeating run", "Ctrl+M: mute",
                           "Ctrl+P: play or stop the sound generator", "Esc: close the sound generator",
                           "F1: say the keys here", "Space, Return: press the focused button", "Escape: close this list"})
    EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
  Press(Qt::Key_Escape);
  EXPECT_TRUE(testing::SpinUntil([&] { return !list->isVisible(); }, 10000));
  EXPECT_TRUE(QTest::qWaitForWindowActive(program.form2())) << "the keyboard goes back where it was";

  // Another key in between: F1 speaks again.
  speaker.log.clear();
  Press(Qt::Key_F1);
  Press(Qt::Key_M, Qt::ControlModifier);
  Press(Qt::Key_F1);
  ASSERT_EQ(speaker.Said().size(), 3);
  EXPECT_TRUE(speaker.Said().last().startsWith(QLatin1String("First song frequency"))) << speaker.Said().last().toStdString();
  EXPECT_FALSE(list->isVisible());
}

// Return presses the focused button as Space does, in both windows; a held
// key presses once.
TEST_F(KeyboardSession, ReturnPressesTheFocusedButton) {
  program.Show();
  Activate(program.form1());
  const auto focusAndPress = [&](QWidget* window, const char* name, int key) {
    Activate(window);
    auto* button = window->findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    button->setFocus(Qt::TabFocusReason);
    Press(key);
  };
  focusAndPress(program.form1(), "Button1", Qt::Key_Return);
  EXPECT_EQ(program.session().State().run, RunState::Repeating);
  focusAndPress(program.form1(), "Button1", Qt::Key_Enter);
  EXPECT_EQ(program.session().State().run, RunState::Idle);
  QTest::keyPress(program.form1()->findChild<QWidget*>(QStringLiteral("Button1")), Qt::Key_Return, Qt::NoModifier);
  QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(program.form1()->findChild<QWidget*>(QStringLiteral("Button1")), &held);
  EXPECT_EQ(program.session().State().run, RunState::Repeating) << "pressed once, not again while held";
  focusAndPress(program.form1(), "Button1", Qt::Key_Return);

  focusAndPress(program.form1(), "Button3", Qt::Key_Return);
  EXPECT_TRUE(program.form2()->isVisible());
  // Continuous play, whose caption shows that it plays.
  program.session().Guarded([&] { program.session().generatorPanel().ComboBox1.SetItemIndex(1); });
  focusAndPress(program.form2(), "btnPlay", Qt::Key_Return);
  EXPECT_EQ(program.session().generatorPanel().btnPlay.Caption(), QStringLiteral("Stop"));
  focusAndPress(program.form2(), "btnPlay", Qt::Key_Return);
  EXPECT_EQ(program.session().generatorPanel().btnPlay.Caption(), QStringLiteral("Play"));

  // The camera button opens its menu (the menu is closed as soon as it shows).
  QMenu* opened = nullptr;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      opened = menu;
      menu->close();
    }
  });
  closer.start(20);
  focusAndPress(program.form1(), "CameraButton", Qt::Key_Return);
  closer.stop();
  EXPECT_NE(opened, nullptr);
  EXPECT_EQ(opened, program.form1()->CameraButton()->menu());
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
}

// A Once tells the file its snapshot went to and the folder, and the status line keeps it.
TEST_F(KeyboardSession, AOnceTellsWhereItsSnapshotWent) {
  program.Show();
  Activate(program.form1());
  auto* notice = program.form1()->findChild<NoticeLine*>();
  ASSERT_NE(notice, nullptr);
  ASSERT_EQ(program.panel().AnalysisMode(), 3);  // the bird mode
  Press(Qt::Key_F5);
  ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  const QFileInfoList saved = QDir(dir.path()).entryInfoList({QStringLiteral("*.bmp")}, QDir::Files);
  // The fallback frame is there too; the snapshot is the other one.
  QString snapshot;
  for (const QFileInfo& file : saved)
    if (file.fileName() != QLatin1String("08.05.2007 - 17.33.19.bmp")) snapshot = file.fileName();
  ASSERT_FALSE(snapshot.isEmpty());
  const QString told = QStringLiteral("Snapshot saved as %1, in the folder %2.").arg(snapshot, dir.path());
  // Said once the sweep's pulses have played.
  ASSERT_TRUE(testing::SpinUntil([&] { return audio.Pull(4096), speaker.Said().contains(told); }, 20000))
      << speaker.Said().join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(notice->text().contains(QLatin1String("Snapshot saved as"))) << notice->text().toStdString();
  QAccessibleInterface* status = FindAccessible(program.form1(), QStringLiteral("Status"));
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->textInterface()->text(0, -1).contains(QStringLiteral("Snapshot: %1 in %2.").arg(snapshot, dir.path())))
      << status->textInterface()->text(0, -1).toStdString();
}

}  // namespace
}  // namespace earsight
