#include <gtest/gtest.h>

#include <signal.h>

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "RecordingSpeaker.h"
#include "app/Announcer.h"
#include "app/CueWords.h"
#include "app/Form1.h"
#include "app/Program.h"
#include "platform/AccessibleWidgets.h"
#include "platform/Cameras.h"
#include "generator/FakeWaveOutDevice.h"
#include "generator/QStringPrinter.h"
#include "support/EventLoop.h"
#include "support/Fakes.h"
#include "support/StreamServer.h"

namespace earsight {
namespace {

// A frame dark on the left and bright on the right, with a few vertical edges.
QImage StepFrame() {
  QImage frame(352, 288, QImage::Format_RGB32);
  for (int x = 0; x < 352; ++x) {
    const int level = x < 250 ? 20 : 230;
    for (int y = 0; y < 288; ++y) frame.setPixel(x, y, qRgb(level, level, level));
  }
  return frame;
}

class Speech : public ::testing::Test {
 protected:
  Speech() {
    driver.frame = StepFrame();
    program.Show();
    EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("speech on")});
    speaker.log.clear();
  }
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
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::FakeCaptureDriver driver;
  testing::FakeWaveOutDevice waveOut;
  testing::ManualAudioBackend audio;
  testing::RecordingSpeaker speaker;
  Program program{Options()};
};

TEST_F(Speech, ModeStartStopAndErrorsAreSaid) {
  speaker.log.clear();
  program.Act(KeyAction::NextMode);  // from the bird mode round to the first
  program.Act(KeyAction::StartStop);
  program.Act(KeyAction::StartStop);
  program.Act(KeyAction::PreviousMode);
  EXPECT_EQ(speaker.Said(), (QStringList{QStringLiteral("mode 1, Trams (2 halves of brightness)"),
                                        QStringLiteral("started"), QStringLiteral("stopped"),
                                        QStringLiteral("mode 4, 7 birds (max&min horisontal gradient)")}));

  // An error is said as well as shown.
  speaker.log.clear();
  driver.canCreate = false;
  driver.grabResult = 0;
  QFile blocker(dir.filePath(QStringLiteral("08.05.2007 - 17.33.19.bmp")));
  QFile::remove(blocker.fileName());
  ASSERT_TRUE(QDir(dir.path()).mkpath(blocker.fileName()));  // a folder where the fallback frame should be
  program.Act(KeyAction::Once);
  ASSERT_EQ(messages.errors.size(), 1);
  ASSERT_EQ(speaker.Said().size(), 1);
  EXPECT_TRUE(messages.errors[0].startsWith(speaker.Said()[0])) << speaker.Said()[0].toStdString();
}

TEST_F(Speech, ExplainSaysWhereTheTramIs) {
  program.Act(KeyAction::NextMode);  // brightness halves: the bright right half pulls the tram right
  program.Act(KeyAction::Once);
  ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  ASSERT_GT(program.volume.Right(), program.volume.Left());
  speaker.log.clear();
  program.Act(KeyAction::Explain);
  // Worked by hand: the halves' mean levels are 20 and (75 x 20 + 102 x 230) / 177
  // = 141.0 (columns 0..174 and 175..351), a right share of 141.0 / 161.0 = 0.876,
  // a balance e = (sin(pi x 0.3758) + 1) / 2 = 0.96241 of twice the full level
  // 131070: the right side clamped at 65535, the left 0.03759 x 131070 = 4926.5,
  // truncated; and 65535 / (65535 + 4926) = 93%.
  EXPECT_EQ(program.volume.Right(), 65535);
  EXPECT_EQ(program.volume.Left(), 4926);
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("tram 93 percent right")});
}

TEST_F(Speech, ExplainSaysEachBandsStrongestEdgeAndNothingIsSaidOverThePulses) {
  ASSERT_EQ(program.panel.AnalysisMode(), 3);
  program.Act(KeyAction::Explain);
  EXPECT_EQ(speaker.Said().value(0), QStringLiteral("no bird cue yet"));
  program.Act(KeyAction::Once);
  ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(program.lastBands.size(), 7u);
  // The pulses were played with the voice held, and the voice let go after them.
  const int held = speaker.log.indexOf(QStringLiteral("pause"));
  ASSERT_GE(held, 0);
  EXPECT_EQ(speaker.log.indexOf(QStringLiteral("resume")), held + 1);
  EXPECT_GT(waveOut.WriteCount(), 0u);

  speaker.log.clear();
  program.Act(KeyAction::Explain);
  ASSERT_EQ(speaker.Said().size(), 1);
  const QStringList parts = speaker.Said()[0].split(QStringLiteral(". "));
  ASSERT_EQ(parts.size(), 7);
  // The step frame's strongest edge is the step from column 249 to 250 in every
  // band, read at its left column: 249 of the frame's 351 is 71% from the left.
  EXPECT_EQ(program.lastBands[2].MaxCol, 249);
  EXPECT_EQ(parts[2], QStringLiteral("band 3, strongest edge 71 percent from the left"));
}

// What a key changes is said and, as a notice, shown and raised for screen
// readers, also when nothing could change; the status line shows the mute.
TEST_F(Speech, KeysAnnounceWhatTheyChangedAlsoWithSpeechOff) {
  auto* notice = program.form1->findChild<NoticeLine*>();
  auto* status = program.form1->findChild<TextLine*>(QStringLiteral("StatusLine"));
  ASSERT_TRUE(notice != nullptr && status != nullptr);
  program.session().Guarded([&] { program.panel.DDSpinEdit1.SetValue(65535); });
  const struct {
    KeyAction key;
    const char* words;
    bool muted;
  } rows[] = {
      {KeyAction::VolumeUp, "volume at maximum", false},
      {KeyAction::VolumeDown, "volume 63535", false},
      {KeyAction::Mute, "muted", true},
      {KeyAction::Mute, "sound on", false},
      {KeyAction::BalanceRight, "balance 60 of 100", false},
      {KeyAction::BalanceLeft, "balance in the middle", false},
      {KeyAction::NextMode, "mode 1, Trams (2 halves of brightness)", false},
      {KeyAction::PreviousMode, "mode 4, 7 birds (max&min horisontal gradient)", false},
  };
  for (bool speech : {true, false}) {
    if (!speech) program.Act(KeyAction::ToggleSpeech);
    for (const auto& row : rows) {
      speaker.log.clear();
      program.Act(row.key);
      EXPECT_EQ(speaker.Said(), speech ? QStringList{QLatin1String(row.words)} : QStringList()) << row.words;
      EXPECT_EQ(notice->text(), QLatin1String(row.words));
      EXPECT_EQ(status->text().startsWith(QLatin1String("Sound muted (Ctrl+M brings it back).")), row.muted) << row.words;
    }
  }
}

// The camera the user chose is not there: the run goes on with the fallback
// picture, and the loss is said and shown in the status line once per run.
// The camera menu lists what there is, and a choice from it is said and takes
// effect at the next run.
TEST(CameraNews, ALostCameraIsSaidOnceAndTheMenuListsTheCameras) {
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::ManualAudioBackend audio;
  testing::FakeWaveOutDevice waveOut;
  testing::RecordingSpeaker speaker;
  ProgramOptions options;
  options.source.camera = QStringLiteral("Front door");  // no camera of that name here
  options.snapshotDir = dir.path();
  options.persistentVolume = false;
  options.messages = &messages;
  options.waveOut = &waveOut;
  options.audioBackend = &audio;
  options.speech = true;
  options.speaker = &speaker;
  Program program(options);
  program.Show();
  auto* status = program.form1->findChild<TextLine*>(QStringLiteral("StatusLine"));
  ASSERT_NE(status, nullptr);
  Session& session = program.session();
  const auto run = [&](int ticks) {
    speaker.log.clear();
    session.Guarded([&] { session.Button1Click(); });
    for (int i = 0; i < ticks; ++i) session.Guarded([&] { session.Timer1Timer(); });
    session.Guarded([&] { session.Button1Click(); });
    QStringList news = speaker.Said();
    news.removeAll(QStringLiteral("started"));
    news.removeAll(QStringLiteral("stopped"));
    return news;
  };
  const QString lost = QStringLiteral("Camera lost (camera Front door not found); using the fallback picture.");
  EXPECT_EQ(run(2), QStringList{lost});
  EXPECT_TRUE(status->text().endsWith(lost)) << status->text().toStdString();
  EXPECT_EQ(session.unit().MaxX, 351) << "the fallback picture was analysed";
  EXPECT_EQ(run(1), QStringList{lost}) << "told again for a new run";

  // The menu, filled as it opens; here there is no camera at all.
  if (!ListCameras().empty()) GTEST_SKIP() << "a camera is attached";
  QMenu* menu = program.form1->CameraButton()->menu();
  ASSERT_NE(menu, nullptr);
  QTimer::singleShot(0, menu, [menu] { menu->close(); });
  program.form1->CameraButton()->showMenu();  // returns once the menu closes
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("No camera found"));
  EXPECT_TRUE(menu->actions()[0]->isEnabled()) << "reached by the keyboard";

  // The camera at index 1, as its menu item would choose it: said, and used
  // from the next run on.
  speaker.log.clear();
  program.ChooseCamera(1);
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("Camera: 1, from the next acquisition.")});
  EXPECT_EQ(run(1), QStringList{QStringLiteral("Camera lost (camera 1 not found); using the fallback picture.")});
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
}

// A phone's stream that freezes during a run, then goes on: the loss and the
// return are each said once and shown in the status line, and the ticks
// between them analyse the fallback picture.
TEST(SourceNews, AFrozenStreamIsSaidLostThenBack) {
  testing::StreamServer server;
  ASSERT_TRUE(server.Start());
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::ManualAudioBackend audio;
  testing::RecordingSpeaker speaker;
  ProgramOptions options;
  options.source = SourceFromArgument(server.Url());
  options.snapshotDir = dir.path();
  options.persistentVolume = false;
  options.messages = &messages;
  options.audioBackend = &audio;
  options.speech = true;
  options.speaker = &speaker;
  Program program(options);
  program.captureDriver()->staleFrameMs = 500;
  program.Show();
  program.panel.ComboBox1.SetItemIndex(0);
  auto* status = program.form1->findChild<TextLine*>(QStringLiteral("StatusLine"));
  ASSERT_NE(status, nullptr);
  Session& session = program.session();
  const auto tick = [&] { session.Guarded([&] { session.Timer1Timer(); }); };
  session.Guarded([&] { session.Button1Click(); });
  ASSERT_FALSE(session.LastGrab().fallback);

  const QString lost = QStringLiteral("Source lost (no picture for 0.5 s); using the fallback picture.");
  const QString back = QStringLiteral("Source is back.");
  ASSERT_EQ(::kill(static_cast<pid_t>(server.ProcessId()), SIGSTOP), 0);
  EXPECT_TRUE(testing::SpinUntil([&] { tick(); return status->text().contains(lost); }, 60000)) << status->text().toStdString();
  EXPECT_TRUE(session.LastGrab().fallback);
  EXPECT_EQ(speaker.Said().count(lost), 1);
  ASSERT_EQ(::kill(static_cast<pid_t>(server.ProcessId()), SIGCONT), 0);
  EXPECT_TRUE(testing::SpinUntil([&] { tick(); return status->text().contains(back); }, 60000)) << status->text().toStdString();
  EXPECT_FALSE(session.LastGrab().fallback);
  tick();
  EXPECT_EQ(speaker.Said().count(lost), 1);
  EXPECT_EQ(speaker.Said().count(back), 1);
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  session.Guarded([&] { session.Button1Click(); });
}

TEST(Announcer, TextsSaidDuringASweepWaitUntilItEnds) {
  testing::RecordingSpeaker speaker;
  Announcer announcer(&speaker, true);
  {
    const SweepScope sweep(announcer);
    announcer.Say(QStringLiteral("camera lost"));
  }
  announcer.Say(QStringLiteral("after"));
  EXPECT_EQ(speaker.log, (QStringList{QStringLiteral("pause"), QStringLiteral("resume"), QStringLiteral("say: camera lost"),
                                      QStringLiteral("say: after")}));
}

TEST(Announcer, SpeechOffSaysSoOnceThenNothing) {
  testing::RecordingSpeaker speaker;
  Announcer announcer(&speaker, true);
  announcer.SetEnabled(false);
  announcer.Say(QStringLiteral("unheard"));
  announcer.SetEnabled(true);
  EXPECT_EQ(speaker.Said(), (QStringList{QStringLiteral("speech off"), QStringLiteral("speech on")}));
  // No voice at all: speech cannot be on, and what is announced still reaches
  // screen readers as a notice, sweep or not.
  Announcer silent(nullptr, true);
  QStringList notices;
  silent.SetNotice([&notices](const QString& text) { notices << text; });
  EXPECT_FALSE(silent.Enabled());
  silent.Say(QStringLiteral("camera lost"));
  silent.SweepBegan();
  silent.Say(QStringLiteral("stopped"));
  EXPECT_EQ(notices, QStringList{QStringLiteral("camera lost")});
  silent.SweepEnded();
  EXPECT_EQ(notices, (QStringList{QStringLiteral("camera lost"), QStringLiteral("stopped")}));
}

TEST(CueWords, VolumeAndBalanceNameTheirLimits) {
  const struct {
    double volume;
    const char* words;
  } volumes[] = {{65535, "volume at maximum"}, {0, "volume at 0, silent"}, {2000, "volume 2000"}};
  for (const auto& row : volumes) EXPECT_EQ(VolumeWords(row.volume, 65535).toStdString(), row.words);
  const struct {
    int position;
    const char* words;
  } balances[] = {{100, "balance at full right"}, {0, "balance at full left"}, {50, "balance in the middle"},
                  {30, "balance 30 of 100"}};
  for (const auto& row : balances) EXPECT_EQ(BalanceWords(row.position, 100).toStdString(), row.words);
}

TEST(CueWords, TramPlaceFromTheVolumeShareOrTheBar) {
  const struct {
    int left, right, bar;
    const char* words;
  } rows[] = {
      {3000, 7000, 0, "tram 70 percent right"},
      {7000, 3000, 100, "tram 70 percent left"},
      {5000, 5000, 0, "tram in the middle"},
      {0, 0, 80, "tram 80 percent right"},  // muted: the bar tells
      {0, 65535, 50, "tram 100 percent right"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(TramWords(row.left, row.right, row.bar, 100).toStdString(), row.words) << row.left << "/" << row.right;
}

}  // namespace
}  // namespace earsight
