#include <gtest/gtest.h>

#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "audio/TwoToneSignal.h"
#include "capture/Cameras.h"
#include "windows/Program.h"
#include "settings/SettingsFile.h"
#include "speech/Announcer.h"
#include "speech/CueWords.h"
#include "speech/SpokenMessages.h"
#include "support/EventLoop.h"
#include "support/FakeWaveOutDevice.h"
#include "support/Fakes.h"
#include "support/QStringPrinter.h"
#include "support/RecordingSpeaker.h"
#include "support/StreamServer.h"
#include "support/TemporarySettings.h"
#include "support/ToneLevel.h"
#include "widgets/AccessibleWidgets.h"
#include "windows/Form1.h"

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

// The program at the recording speaker; its generator plays into the wave-out
// fake, or with kPaced into the engine's own voice, which plays only as the
// test pulls sound from the output.
template <bool kPaced>
class SpeechAt : public ::testing::Test {
 protected:
  SpeechAt() {
    driver.frame = StepFrame();
    program.Show();
    // The window's greeting names the mode and the help key.
    EXPECT_EQ(speaker.Said(), (QStringList{QStringLiteral("earsight. Mode 4, 7 birds (max&min horisontal gradient). "
                                                          "F1 says the keys.")}));
    speaker.log.clear();
  }
  ProgramOptions Options() {
    ProgramOptions options;
    options.snapshotDir = dir.path();
    options.persistentVolume = false;
    options.messages = &messages;
    options.driver = &driver;
    options.waveOut = kPaced ? nullptr : &waveOut;
    options.audioBackend = &audio;
    options.speech = true;
    options.speaker = &speaker;
    return options;
  }
  // Makes the next acquisition fail: no camera, and a folder where the
  // fallback frame would be written.
  void BreakTheNextAcquisition() {
    driver.canCreate = false;
    driver.grabResult = 0;
    const QString blocker = dir.filePath(QStringLiteral("08.05.2007 - 17.33.19.bmp"));
    QFile::remove(blocker);
    ASSERT_TRUE(QDir(dir.path()).mkpath(blocker));
  }
  // Pulls sound until the generator voice has played all it holds.
  void PlayOutPulses() {
    for (int chunks = 0; chunks < 1000 && !program.session().sound().GeneratorIdle(); ++chunks) audio.Pull(256);
    ASSERT_TRUE(program.session().sound().GeneratorIdle());
  }
  testing::TemporarySettings settings;  // the profile, kept apart
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::FakeCaptureDriver driver;
  testing::FakeWaveOutDevice waveOut;
  testing::ManualAudioBackend audio;
  testing::RecordingSpeaker speaker;
  Program program{Options()};
};
using Speech = SpeechAt<false>;
using PacedSpeech = SpeechAt<true>;

TEST_F(Speech, ModeStartStopAndErrorsAreSaid) {
  speaker.log.clear();
  program.Act(KeyAction::NextMode);  // from the bird mode round to the first
  program.Act(KeyAction::StartStop);
  program.Act(KeyAction::StartStop);
  program.Act(KeyAction::PreviousMode);
  EXPECT_EQ(speaker.Said(), (QStringList{QStringLiteral("mode 1, Trams (2 halves of brightness)"),
                                        QStringLiteral("started"), QStringLiteral("stopped"),
                                        QStringLiteral("mode 4, 7 birds (max&min horisontal gradient)")}));

  // An error is said as well as shown: the box gives the whole path and the
  // reason, the voice the file's name in words of its own.
  speaker.log.clear();
  BreakTheNextAcquisition();
  program.Act(KeyAction::Once);
  ASSERT_EQ(messages.errors.size(), 1);
  ASSERT_EQ(speaker.Said().size(), 1);
  EXPECT_TRUE(messages.errors[0].startsWith(QLatin1String("Cannot open file \"/"))) << messages.errors[0].toStdString();
  EXPECT_EQ(speaker.Said()[0], SpokenError(messages.errors[0].chopped(1)));  // the box adds a full stop
  EXPECT_TRUE(speaker.Said()[0].startsWith(QLatin1String("Cannot open the file "))) << speaker.Said()[0].toStdString();
}

TEST_F(Speech, ExplainSaysWhereTheTramIs) {
  program.Act(KeyAction::NextMode);  // brightness halves: the bright right half pulls the tram right
  program.Act(KeyAction::Once);
  ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  ASSERT_GT(program.volume().Right(), program.volume().Left());
  speaker.log.clear();
  program.Act(KeyAction::Explain);
  // Worked by hand: the halves' mean levels are 20 and (75 x 20 + 102 x 230) / 177
  // = 141.0 (columns 0..174 and 175..351), a right share of 141.0 / 161.0 = 0.876,
  // a balance e = (sin(pi x 0.3758) + 1) / 2 = 0.96241 of twice the full level
  // 131070: the right side clamped at 65535, the left 0.03759 x 131070 = 4926.5,
  // truncated; and 65535 / (65535 + 4926) = 93%.
  EXPECT_EQ(program.volume().Right(), 65535);
  EXPECT_EQ(program.volume().Left(), 4926);
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("tram on the right, 93 percent")});
}

TEST_F(Speech, ExplainSaysEachBandsStrongestEdgeAndNothingIsSaidOverThePulses) {
  ASSERT_EQ(program.panel().AnalysisMode(), 3);
  program.Act(KeyAction::Explain);
  EXPECT_EQ(speaker.Said().value(0), QStringLiteral("no bird cue yet"));
  program.Act(KeyAction::Once);
  ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(program.lastBands().size(), 7u);
  // The pulses were played with the voice held, and the voice let go after them.
  const int held = speaker.log.indexOf(QStringLiteral("pause"));
  ASSERT_GE(held, 0);
  EXPECT_EQ(speaker.log.indexOf(QStringLiteral("resume")), held + 1);
  EXPECT_GT(waveOut.WriteCount(), 0u);

  // A summary first: every band's edge is right of the middle third.
  speaker.log.clear();
  program.Act(KeyAction::Explain);
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("edges: bands 1 to 7 right. Again for each band.")});
  // Pressed again, each band.
  speaker.log.clear();
  program.Act(KeyAction::Explain);
  ASSERT_EQ(speaker.Said().size(), 1);
  const QStringList parts = speaker.Said()[0].split(QStringLiteral(". "));
  ASSERT_EQ(parts.size(), 7);
  // The step frame's strongest edge is the step from column 249 to 250 in every
  // band, read at its left column: 249 of the frame's 351 is 71% from the left.
  EXPECT_EQ(program.lastBands()[2].MaxCol, 249);
  EXPECT_EQ(parts[2], QStringLiteral("band 3, strongest edge 71 percent from the left"));
}

// What a key changes is said and, as a notice, shown and raised for screen
// readers, also when nothing could change; the status line shows the mute.
TEST_F(Speech, KeysAnnounceWhatTheyChangedAlsoWithSpeechOff) {
  auto* notice = program.form1()->findChild<NoticeLine*>();
  auto* status = program.form1()->findChild<TextLine*>(QStringLiteral("StatusLine"));
  ASSERT_TRUE(notice != nullptr && status != nullptr);
  program.session().Guarded([&] { program.panel().DDSpinEdit1.SetValue(65535); });
  const struct {
    KeyAction key;
    const char* words;
    bool muted;
  } rows[] = {
      {KeyAction::VolumeUp, "volume at maximum", false},
      {KeyAction::VolumeDown, "volume 97 percent", false},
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

// A volume or balance key that ends muting says so first: the next mute key
// would otherwise say "muted" over a silence the user thought was still there.
TEST_F(Speech, AKeyThatEndsMutingSaysSo) {
  for (KeyAction key : {KeyAction::BalanceRight, KeyAction::VolumeDown}) {
    program.Act(KeyAction::Mute);
    ASSERT_TRUE(program.session().Muted());
    speaker.log.clear();
    program.Act(key);
    // One text for the one key: the unmuting first.
    const QStringList said = speaker.Said();
    ASSERT_EQ(said.size(), 1) << said.join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(said[0].startsWith(QLatin1String("sound on. "))) << said[0].toStdString();
    EXPECT_FALSE(program.session().Muted());
    speaker.log.clear();
    program.Act(key);  // no longer muted: nothing more to say about it
    EXPECT_EQ(speaker.Said().size(), 1);
  }
  // At the field's limit the step changes nothing, and the key still brings the sound back.
  program.session().Guarded([&] { program.panel().DDSpinEdit1.SetValue(65535); });
  program.Act(KeyAction::Mute);
  speaker.log.clear();
  program.Act(KeyAction::VolumeUp);
  EXPECT_FALSE(program.session().Muted());
  EXPECT_NE(program.volume().Word(), 0u);
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("sound on. volume at maximum")});
}

// The voice's keys step its rate and volume within their limits, say where
// they stand in the new voice, and keep them in the profile.
TEST_F(Speech, VoiceKeysStepRateAndVolumeAndTheProfileKeepsThem) {
  const struct {
    KeyAction key;
    int presses;
    const char* words;  // after the last press
    double rate, volume;
  } rows[] = {
      {KeyAction::SpeechFaster, 1, "speech rate plus 10 percent", 0.1, 1},
      {KeyAction::SpeechSlower, 1, "speech at normal speed", 0, 1},
      {KeyAction::SpeechSlower, 11, "speech at its slowest", -1, 1},
      {KeyAction::SpeechFaster, 13, "speech rate plus 30 percent", 0.3, 1},
      {KeyAction::SpeechLouder, 1, "speech volume at maximum", 0.3, 1},
      {KeyAction::SpeechQuieter, 3, "speech volume 70 percent", 0.3, 0.7},
      {KeyAction::SpeechQuieter, 10, "speech volume 10 percent", 0.3, 0.1},
  };
  for (const auto& row : rows) {
    speaker.log.clear();
    for (int i = 0; i < row.presses; ++i) program.Act(row.key);
    ASSERT_EQ(speaker.Said().size(), row.presses) << row.words;
    EXPECT_EQ(speaker.Said().last().toStdString(), row.words);
    EXPECT_EQ(speaker.rate, row.rate) << row.words;
    EXPECT_EQ(speaker.volume, row.volume) << row.words;
    const Settings kept = LoadProfile(QLatin1String(kDefaultProfile));
    EXPECT_EQ(kept.speechRate, row.rate) << row.words;
    EXPECT_EQ(kept.speechVolume, row.volume) << row.words;
  }
  EXPECT_EQ(program.volume().Word(), 0xFFFFFFFFu) << "the cue volume is another";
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
  auto* status = program.form1()->findChild<TextLine*>(QStringLiteral("StatusLine"));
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
  // The status line gives the reason; the voice says it in its own words.
  const QString lost = QStringLiteral("Camera lost (camera Front door not found); using the fallback picture.");
  const QString said = QStringLiteral("Camera not found; using the fallback picture.");
  EXPECT_EQ(run(2), QStringList{said});
  EXPECT_TRUE(status->text().endsWith(lost)) << status->text().toStdString();
  EXPECT_EQ(session.frames().frame().MaxX, 351) << "the fallback picture was analysed";
  EXPECT_EQ(run(1), QStringList{said}) << "told again for a new run";

  // The menu, filled as it opens; here there is no camera at all.
  if (!ListCameras().empty()) GTEST_SKIP() << "a camera is attached";
  QMenu* menu = program.form1()->CameraButton()->menu();
  ASSERT_NE(menu, nullptr);
  QTimer::singleShot(0, menu, [menu] { menu->close(); });
  program.form1()->CameraButton()->showMenu();  // returns once the menu closes
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("No camera found"));
  EXPECT_TRUE(menu->actions()[0]->isEnabled()) << "reached by the keyboard";

  // The camera at index 1, as its menu item would choose it: said, and used
  // from the next run on.
  speaker.log.clear();
  program.ChooseCamera(1);
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("Camera: 1, from the next acquisition.")});
  EXPECT_EQ(run(1), QStringList{said});
  EXPECT_TRUE(status->text().endsWith(QStringLiteral("Camera lost (camera 1 not found); using the fallback picture.")))
      << status->text().toStdString();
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
  program.panel().ComboBox1.SetItemIndex(0);
  auto* status = program.form1()->findChild<TextLine*>(QStringLiteral("StatusLine"));
  ASSERT_NE(status, nullptr);
  Session& session = program.session();
  const auto tick = [&] { session.Guarded([&] { session.Timer1Timer(); }); };
  session.Guarded([&] { session.Button1Click(); });
  ASSERT_TRUE(testing::SpinUntil([&] { return !session.HandlerWaiting(); }, 60000));
  ASSERT_FALSE(session.frames().LastGrab().fallback);

  const QString lost = QStringLiteral("Source lost (no picture for 0.5 s); using the fallback picture.");
  const QString saidLost = QStringLiteral("Source sends no picture; using the fallback picture.");
  const QString back = QStringLiteral("Source is back.");
  ASSERT_EQ(::kill(static_cast<pid_t>(server.ProcessId()), SIGSTOP), 0);
  EXPECT_TRUE(testing::SpinUntil([&] { tick(); return status->text().contains(lost); }, 60000)) << status->text().toStdString();
  EXPECT_TRUE(session.frames().LastGrab().fallback);
  EXPECT_EQ(speaker.Said().count(saidLost), 1);
  ASSERT_EQ(::kill(static_cast<pid_t>(server.ProcessId()), SIGCONT), 0);
  EXPECT_TRUE(testing::SpinUntil([&] { tick(); return status->text().contains(back); }, 60000)) << status->text().toStdString();
  EXPECT_FALSE(session.frames().LastGrab().fallback);
  tick();
  EXPECT_EQ(speaker.Said().count(saidLost), 1);
  EXPECT_EQ(speaker.Said().count(back), 1);
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  session.Guarded([&] { session.Button1Click(); });
}

// Speech and pulses take turns. A key during a sweep drops the pulses that
// have not begun, and its words come as soon as the sounding one has ended;
// while the voice speaks, the sweeps that fall due are skipped (counted), and
// the next one after it plays. In a tram mode the tram sound plays on.
TEST_F(PacedSpeech, SpeechAndPulsesTakeTurns) {
  ASSERT_EQ(program.panel().AnalysisMode(), 3);
  program.Act(KeyAction::VolumeDown);
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("volume 97 percent")}) << "no sweep yet";

  speaker.log.clear();
  std::vector<bool> pulsesLeftAtSay;
  speaker.onSay = [&](const QString&) { pulsesLeftAtSay.push_back(!program.session().sound().GeneratorIdle()); };
  program.Act(KeyAction::Once);
  ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  ASSERT_FALSE(program.session().sound().GeneratorIdle()) << "the sweep's pulses wait for the output";
  audio.Pull(256);  // the first pulse sounds
  program.Act(KeyAction::VolumeDown);
  program.Act(KeyAction::BalanceRight);  // a newer key: the older words are dropped unsaid
  testing::Spin(50);
  EXPECT_TRUE(speaker.Said().isEmpty()) << speaker.Said().join(QLatin1Char('|')).toStdString();
  int pulled = 0;
  for (; pulled < 1000 && speaker.Said().isEmpty(); ++pulled) {
    audio.Pull(256);
    testing::Spin(1);
  }
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("balance 60 of 100")});
  EXPECT_EQ(pulsesLeftAtSay, std::vector<bool>{false});
  EXPECT_TRUE(program.session().sound().GeneratorIdle()) << "the pulses that had not begun still wait";

  // Speaking: a sweep that falls due is skipped and counted, nothing plays.
  // (Through the session: a key would cut the voice.)
  Session& session = program.session();
  speaker.busy = true;
  const int64_t skipped = session.SweepsSkipped();
  session.Guarded([&] { session.Button2Click(); });
  EXPECT_EQ(session.SweepsSkipped(), skipped + 1);
  EXPECT_TRUE(session.sound().GeneratorIdle());
  speaker.busy = false;
  session.Guarded([&] { session.Button2Click(); });
  EXPECT_EQ(program.session().SweepsSkipped(), skipped + 1);
  EXPECT_FALSE(program.session().sound().GeneratorIdle()) << "the sweep after the speech plays";
  PlayOutPulses();

  // A tram mode: the tram sound plays on, and speech is not held for it.
  program.Act(KeyAction::NextMode);
  program.Act(KeyAction::Once);
  ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(program.session().sound().tram().IsPlaying());
  speaker.log.clear();
  program.Act(KeyAction::VolumeUp);
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("volume 97 percent")});
}

// A Once whose source brings its first frame late goes on when it comes, with
// keys and voice served meanwhile: its sweep plays whole, and where its picture
// went is said after it, as for a Once that did not wait; a bird mode's Once
// says nothing of the tram sound, though its caption showed Stop while it waited.
TEST_F(PacedSpeech, AOnceThatWaitsForItsFirstFrameSaysItsSnapshotAfterItsSweep) {
  driver.firstFrameLate = true;
  std::vector<bool> pulsesLeftAtSay;
  speaker.onSay = [&](const QString&) { pulsesLeftAtSay.push_back(!program.session().sound().GeneratorIdle()); };
  program.Act(KeyAction::Once);
  ASSERT_TRUE(program.session().HandlerWaiting());
  EXPECT_TRUE(program.session().sound().GeneratorIdle()) << "no sweep before the frame";
  program.Act(KeyAction::VolumeDown);  // a key while it waits is served, and said
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("volume 97 percent")});
  speaker.log.clear();
  pulsesLeftAtSay.clear();

  ASSERT_TRUE(driver.EndFirstFrameWait());
  ASSERT_TRUE(testing::SpinUntil([&] { return !program.session().HandlerWaiting(); }, 10000));
  ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  ASSERT_FALSE(program.session().sound().GeneratorIdle()) << "the sweep's pulses wait for the output";
  EXPECT_TRUE(speaker.Said().isEmpty()) << speaker.Said().join(QLatin1Char('|')).toStdString();
  PlayOutPulses();
  ASSERT_TRUE(testing::SpinUntil([&] { return !speaker.Said().isEmpty(); }, 5000));
  const QStringList said = speaker.Said();
  ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(said[0].startsWith(QLatin1String("Snapshot saved as "))) << said[0].toStdString();
  EXPECT_EQ(pulsesLeftAtSay, std::vector<bool>{false}) << "said over the sweep";
}

// A Start whose source brings its first picture late is answered at once;
// "started" follows when the picture came, and a Stop before it came says
// "stopped", each once.
TEST_F(PacedSpeech, AStartThatWaitsForItsFirstPictureIsAnsweredAtOnce) {
  driver.firstFrameLate = true;
  const QStringList waiting{QStringLiteral("starting, waiting for the first picture")};
  program.Act(KeyAction::StartStop);
  ASSERT_TRUE(program.session().HandlerWaiting());
  EXPECT_EQ(speaker.Said(), waiting);
  speaker.log.clear();
  program.Act(KeyAction::StartStop);
  EXPECT_FALSE(program.session().HandlerWaiting());
  EXPECT_EQ(program.session().State().run, RunState::Idle);
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("stopped")});

  speaker.log.clear();
  program.Act(KeyAction::StartStop);
  ASSERT_TRUE(program.session().HandlerWaiting());
  EXPECT_EQ(speaker.Said(), waiting);
  speaker.log.clear();
  ASSERT_TRUE(driver.EndFirstFrameWait());
  ASSERT_TRUE(testing::SpinUntil([&] { return !program.session().HandlerWaiting(); }, 10000));
  ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  PlayOutPulses();
  ASSERT_TRUE(testing::SpinUntil([&] { return !speaker.Said().isEmpty(); }, 5000));
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("started")});
  program.Timer1().SetEnabled(false);  // no tick's sweep under what follows
  PlayOutPulses();
  speaker.log.clear();
  program.Act(KeyAction::StartStop);
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("stopped")}) << "once";
}

// A Once's tram sound stopped while a Start waits for its first picture is
// said at once, not when the Start has ended.
TEST_F(PacedSpeech, ATramSoundStoppedWhileAStartWaitsIsSaidAtOnce) {
  program.Act(KeyAction::NextMode);  // a tram mode
  program.Act(KeyAction::Once);
  ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(program.session().State().once, OnceState::Playing);
  driver.firstFrameLate = true;
  program.Act(KeyAction::StartStop);
  ASSERT_TRUE(program.session().HandlerWaiting());
  speaker.log.clear();
  program.Act(KeyAction::Once);
  EXPECT_EQ(program.session().State().once, OnceState::Ready);
  EXPECT_TRUE(program.session().HandlerWaiting()) << "the Start still waits";
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("tram sound stopped")});
  speaker.log.clear();
  ASSERT_TRUE(driver.EndFirstFrameWait());
  ASSERT_TRUE(testing::SpinUntil([&] { return !speaker.Said().isEmpty(); }, 5000));
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("started")}) << "and no second word of the tram sound";
}

// In the generator's continuous mode a sweep leaves a tone playing, with no
// end to wait for: what is said after it is not held back for ever.
TEST_F(PacedSpeech, ASweepThatLeavesAToneOnDoesNotSilenceTheVoice) {
  GeneratorPanel& generator = program.session().generatorPanel();
  program.session().Guarded([&] { generator.ComboBox1.SetItemIndex(static_cast<int>(generator.ComboBox1.Items().indexOf(QLatin1String("Continuous")))); });
  program.Act(KeyAction::Once);
  ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  speaker.log.clear();
  program.Act(KeyAction::VolumeDown);
  for (int chunks = 0; chunks < 1000 && speaker.Said().isEmpty(); ++chunks) {
    audio.Pull(256);
    testing::Spin(1);
  }
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("volume 97 percent")});
  if (generator.btnPlay.Is("Stop")) program.Act(KeyAction::GeneratorPlay);
}

// A speech engine without a voice (here one that lost it, as an engine whose
// server went away): said once on stderr; an error then sounds the two tones
// through the output the cues go to, anything else nothing.
TEST_F(PacedSpeech, WithoutAVoiceOneLineOnStderrThenTwoTonesForErrorsOnly) {
  speaker.voice = false;
  ::testing::internal::CaptureStderr();
  const auto tones = [&] {
    const std::vector<int16_t> sound = audio.Pull(3 * TwoToneSignal::kToneFrames);
    std::vector<double> levels;
    for (double hz : {TwoToneSignal::kFirstHz, TwoToneSignal::kSecondHz})
      for (int channel : {0, 1}) levels.push_back(testing::ToneLevel(sound, channel, hz, 0, sound.size() / 2));
    return levels;
  };
  program.Act(KeyAction::VolumeDown);
  program.Act(KeyAction::ToggleSpeech);
  program.Act(KeyAction::ToggleSpeech);
  const std::vector<double> afterNews = tones();
  BreakTheNextAcquisition();
  program.Act(KeyAction::Once);
  ASSERT_EQ(messages.errors.size(), 1);
  const std::vector<double> afterError = tones();
  const QString said = QString::fromStdString(::testing::internal::GetCapturedStderr());

  EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
  EXPECT_TRUE(said.contains(QLatin1String("libflite1"))) << said.toStdString();
  EXPECT_TRUE(speaker.Said().isEmpty());
  for (double level : afterNews) EXPECT_LT(level, 50) << "a signal for what was no error";
  // Each tone of 12000 (of 32767) for a third of what was pulled.
  for (double level : afterError) EXPECT_GT(level, 3000);
}

// The first screen-off start: a short check (the tram sound on the left,
// then on the right, each named before it sounds and none under the voice)
// and the way to the rest. Played through once, the profile keeps that, so
// the next start skips it. The key gives the whole introduction: the main
// keys, the tram sound's sides and the seven bands from the top down. Any key
// skips what is left, and then does what it does.
TEST_F(PacedSpeech, FirstRunIntroductionAndHeadphoneCheck) {
  std::vector<int16_t> sound;
  QStringList texts;
  std::vector<size_t> saidAt;  // the frame of the sound each text came at
  bool slowVoice = false;      // each text keeps the voice busy until the test lets it go
  speaker.onSay = [&](const QString& text) {
    speaker.busy = slowVoice;
    if (text.startsWith(QLatin1String("started")) || text.startsWith(QLatin1String("stopped"))) return;  // the run's own news
    texts << text;
    saidAt.push_back(sound.size() / 2);
  };
  const auto pull = [&](int chunks) {
    for (int i = 0; i < chunks; ++i) {
      const std::vector<int16_t> chunk = audio.Pull(1024);
      sound.insert(sound.end(), chunk.begin(), chunk.end());
      testing::Spin(2);
    }
  };
  const auto playThrough = [&] {
    for (int chunks = 0; chunks < 20000 && program.CheckRunning(); ++chunks) pull(1);
    ASSERT_FALSE(program.CheckRunning());
  };
  const auto loudness = [&](int channel, size_t from, size_t to) {
    double sum = 0;
    for (size_t f = from; f < to; ++f) sum += std::abs(sound[2 * f + channel]);
    return sum;
  };
  const QStringList bands = {QStringLiteral("band 1, top"), QStringLiteral("band 2"), QStringLiteral("band 3"),
                             QStringLiteral("band 4"),      QStringLiteral("band 5"), QStringLiteral("band 6"),
                             QStringLiteral("band 7, bottom")};

  program.FirstRunCheck();
  playThrough();
  ASSERT_EQ(texts, (QStringList{QStringLiteral("earsight. Left."), QStringLiteral("Right."),
                                QStringLiteral("Press h for the introduction.")}));
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  // The tram sound in one ear at a time, for as long as its words stand.
  EXPECT_GT(loudness(0, saidAt[0], saidAt[1]), 0);
  EXPECT_EQ(loudness(1, saidAt[0], saidAt[1]), 0);
  EXPECT_EQ(loudness(0, saidAt[1], saidAt[2]), 0);
  EXPECT_GT(loudness(1, saidAt[1], saidAt[2]), 0);
  EXPECT_EQ(program.volume().Word(), 0xFFFFFFFFu) << "the user's volume back";
  EXPECT_TRUE(LoadProfile(QLatin1String(kDefaultProfile)).introductionGiven);

  texts.clear();
  saidAt.clear();
  program.FirstRunCheck();
  EXPECT_FALSE(program.CheckRunning());
  EXPECT_TRUE(texts.isEmpty());

  // The whole of it by key, with a voice that takes its time: nothing sounds while it speaks.
  slowVoice = true;
  program.Act(KeyAction::HeadphoneCheck);
  const size_t quietFrom = sound.size() / 2;
  pull(20);
  EXPECT_EQ(texts.size(), 1);
  EXPECT_EQ(loudness(0, quietFrom, sound.size() / 2) + loudness(1, quietFrom, sound.size() / 2), 0);
  slowVoice = false;
  speaker.busy = false;
  playThrough();
  ASSERT_EQ(texts.size(), 5 + bands.size()) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(texts[1].contains(QLatin1String("h: the introduction and the headphone check"))) << texts[1].toStdString();
  EXPECT_EQ(texts.mid(3, 2), (QStringList{QStringLiteral("tram sound, left"), QStringLiteral("tram sound, right")}));
  EXPECT_EQ(texts.mid(5), bands);
  // Each band's pulse after its words, at the band's pitch (80 Hz a band, the
  // first song's), in both ears.
  for (int band = 1; band <= 7; ++band) {
    const size_t from = saidAt[4 + band];
    const size_t frames = (band < 7 ? saidAt[5 + band] : sound.size() / 2) - from;
    for (int channel : {0, 1}) {
      std::vector<double> levels;
      for (int pitch = 1; pitch <= 7; ++pitch) levels.push_back(testing::ToneLevel(sound, channel, 80.0 * pitch, from, frames));
      EXPECT_EQ(std::max_element(levels.begin(), levels.end()) - levels.begin(), band - 1) << "band " << band;
    }
  }

  // A key in the middle of it: the voice cut, the sound stopped, the check
  // over, and the key does its own work (here: the run starts).
  texts.clear();
  program.Act(KeyAction::HeadphoneCheck);
  for (int chunks = 0; chunks < 20000 && texts.size() < 4; ++chunks) pull(1);  // into the tram sound on the left
  ASSERT_EQ(texts.size(), 4);
  speaker.log.clear();
  program.Act(KeyAction::StartStop);
  EXPECT_FALSE(program.CheckRunning());
  EXPECT_EQ(speaker.log.value(0), QStringLiteral("cut"));
  EXPECT_FALSE(program.session().sound().tram().IsPlaying() && program.volume().Word() != 0xFFFFFFFFu) << "the one-sided sound went on";
  EXPECT_EQ(program.session().State().run, RunState::Repeating);
  program.Act(KeyAction::StartStop);
}

// The voice speaks at the rate and volume of the profile in use, apart from the
// cue volume, as the profile has them when speech is turned on.
TEST(SpeechSettings, RateAndVolumeComeFromTheProfileInUse) {
  testing::TemporarySettings temporary;
  ChangeProfile(QStringLiteral("street"), [](Settings& settings) {
    settings.speechRate = 0.5;
    settings.speechVolume = 0.25;
    settings.cueVolume = 1000u | (3000u << 16);
  });
  const struct {
    const char* profile;
    double rate, volume;
    uint32_t cueVolume;
  } rows[] = {
      {"street", 0.5, 0.25, 1000u | (3000u << 16)},
      {kDefaultProfile, 0, 1, 0xFFFFFFFFu},
  };
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::ManualAudioBackend audio;
  for (const auto& row : rows) {
    testing::RecordingSpeaker speaker;
    ProgramOptions options;
    options.snapshotDir = dir.path();
    options.messages = &messages;
    options.audioBackend = &audio;
    options.profile = QLatin1String(row.profile);
    options.speech = true;
    options.speaker = &speaker;
    Program program(options);
    EXPECT_EQ(speaker.rate, row.rate) << row.profile;
    EXPECT_EQ(speaker.volume, row.volume) << row.profile;
    EXPECT_EQ(program.volume().Word(), row.cueVolume) << row.profile;

    ChangeProfile(options.profile, [](Settings& settings) { settings.speechRate = -0.75; });
    program.Act(KeyAction::ToggleSpeech);
    program.Act(KeyAction::ToggleSpeech);
    EXPECT_EQ(speaker.rate, -0.75) << row.profile << ": read again as speech came back on";
    EXPECT_EQ(speaker.volume, row.volume) << row.profile;
  }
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

TEST(CueWords, BirdSummaryJoinsNeighbouringBandsOnOneSide) {
  const auto bands = [](std::initializer_list<int> columns) {
    std::vector<BirdBand> made;
    int band = 0;
    for (int column : columns) {
      BirdBand one{};
      one.band = ++band;
      one.MaxCol = column;
      made.push_back(one);
    }
    return made;
  };
  // Thirds of the width 0..100: below 40 left, above 60 right.
  const struct {
    std::vector<BirdBand> bands;
    const char* words;
  } rows[] = {
      {bands({10, 20, 30, 50, 70, 80, 99}), "edges: bands 1 to 3 left, band 4 middle, bands 5 to 7 right. Again for each band."},
      {bands({10, 90, 10, 90, 10, 90, 10}),
       "edges: band 1 left, band 2 right, band 3 left, band 4 right, band 5 left, band 6 right, band 7 left. Again for each band."},
      {bands({39, 40, 60, 61}), "edges: band 1 left, bands 2 to 3 middle, band 4 right. Again for each band."},
      {{}, "no bird cue yet"},
  };
  for (const auto& row : rows) EXPECT_EQ(BirdSummaryWords(row.bands, 100).toStdString(), row.words);
}

// A key cuts what is being said; what one action says comes as one text; a
// newer text cuts an older one, unless the older is an error and the newer not.
TEST(Announcer, KeysAndNewerTextsCutTheVoice) {
  testing::RecordingSpeaker speaker;
  Announcer announcer(&speaker, true);
  QStringList notices;
  announcer.SetNotice([&notices](const QString& text) { notices << text; });
  speaker.onSay = [&speaker](const QString&) { speaker.busy = true; };

  announcer.Say(QStringLiteral("explained at length"));
  {
    const ActionScope key(announcer);
    announcer.Say(QStringLiteral("sound on"));
    announcer.Say(QStringLiteral("volume 50 percent"), Topic::Volume);
    announcer.Say(QStringLiteral("volume 53 percent"), Topic::Volume);  // the setting's last word stands
  }
  EXPECT_EQ(speaker.log, (QStringList{QStringLiteral("say: explained at length"), QStringLiteral("cut"),
                                      QStringLiteral("say: sound on. volume 53 percent")}));
  EXPECT_EQ(notices.last(), QStringLiteral("sound on. volume 53 percent"));

  speaker.log.clear();
  announcer.Say(QStringLiteral("camera lost"), Topic::Error);
  announcer.Say(QStringLiteral("started"));
  announcer.Say(QStringLiteral("sound failed"), Topic::Error);
  EXPECT_EQ(speaker.log, (QStringList{QStringLiteral("cut"), QStringLiteral("say: camera lost"), QStringLiteral("say: started"),
                                      QStringLiteral("cut"), QStringLiteral("say: sound failed")}));

  // Silence stops it at once and drops what waits behind a sweep.
  speaker.log.clear();
  announcer.SweepBegan();
  announcer.Say(QStringLiteral("waiting"));
  announcer.Silence();
  announcer.SweepEnded();
  EXPECT_EQ(speaker.Said(), QStringList{});
}

// Under a sweep a text waits and asks for the sweep's rest to be dropped;
// while the voice speaks, sweeps are held back.
TEST(Announcer, TextsAndSweepsTakeTurns) {
  testing::RecordingSpeaker speaker;
  Announcer announcer(&speaker, true);
  int cuts = 0;
  announcer.SetSweepCut([&cuts] { ++cuts; });
  EXPECT_FALSE(announcer.Holding());
  announcer.SweepBegan();
  announcer.Say(QStringLiteral("source lost"), Topic::Error);
  EXPECT_EQ(cuts, 1);
  EXPECT_TRUE(announcer.Holding()) << "a text waits";
  EXPECT_TRUE(speaker.Said().isEmpty());
  announcer.SweepEnded();
  speaker.busy = true;  // the voice says it
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("source lost")});
  EXPECT_TRUE(announcer.Holding());
  speaker.busy = false;
  EXPECT_FALSE(announcer.Holding());
  // A voice that leaves notices to a screen reader says nothing and holds nothing.
  announcer.SetVoiceForNotices(false);
  speaker.log.clear();
  announcer.Say(QStringLiteral("started"));
  EXPECT_TRUE(speaker.Said().isEmpty());
}

// The accessibility bus's screen-reader flag, set as a desktop sets it when
// its screen reader starts.
bool SetScreenReaderFlag(bool on) {
  QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
  set << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled") << QVariant::fromValue(QDBusVariant(on));
  return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
}

// While a screen reader runs, the program's own voice leaves it what the
// notice line tells, and no sweep plays under its words; a key (kept in the
// profile) has both speak; without a screen reader the voice speaks again.
TEST(ScreenReaderTurns, TheOwnVoiceLeavesTheNoticesToARunningScreenReader) {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  if (bus == nullptr || !bus->isServiceRegistered(QStringLiteral("org.a11y.Bus")))
    GTEST_SKIP() << "no accessibility bus";
  testing::TemporarySettings settings;
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::FakeCaptureDriver driver;
  testing::ManualAudioBackend audio;
  testing::RecordingSpeaker speaker;
  ProgramOptions options;
  options.snapshotDir = dir.path();
  options.persistentVolume = false;
  options.messages = &messages;
  options.driver = &driver;
  options.audioBackend = &audio;
  options.speech = true;
  options.speaker = &speaker;
  Program program(options);
  program.Show();
  auto* notice = program.form1()->findChild<NoticeLine*>();
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(SetScreenReaderFlag(true));
  ASSERT_TRUE(testing::SpinUntil([&] { return program.LeavingSpeechToScreenReader(); }, 20000));

  speaker.log.clear();
  program.Act(KeyAction::VolumeDown);
  EXPECT_TRUE(speaker.Said().isEmpty()) << speaker.Said().join('|').toStdString();
  EXPECT_EQ(notice->text(), QStringLiteral("volume 97 percent"));
  // The screen reader is reading it: a bird sweep now would play under its words.
  Session& session = program.session();
  const int64_t skipped = session.SweepsSkipped();
  session.Guarded([&] { session.Button2Click(); });
  EXPECT_EQ(session.SweepsSkipped(), skipped + 1);

  program.Act(KeyAction::VoiceWithScreenReader);
  EXPECT_FALSE(program.LeavingSpeechToScreenReader());
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("own voice also with a screen reader")});
  EXPECT_TRUE(LoadProfile(QLatin1String(kDefaultProfile)).voiceWithScreenReader);
  program.Act(KeyAction::VoiceWithScreenReader);
  EXPECT_TRUE(program.LeavingSpeechToScreenReader());
  EXPECT_EQ(notice->text(), QStringLiteral("own voice quiet while a screen reader runs"));
  EXPECT_EQ(speaker.Said().size(), 1) << "said by the screen reader alone";

  ASSERT_TRUE(SetScreenReaderFlag(false));
  ASSERT_TRUE(testing::SpinUntil([&] { return !program.LeavingSpeechToScreenReader(); }, 20000));
  speaker.log.clear();
  program.Act(KeyAction::VolumeUp);
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("volume at maximum")});
}

TEST(CueWords, VolumeAndBalanceNameTheirLimits) {
  const struct {
    double volume;
    const char* words;
  } volumes[] = {{65535, "volume at maximum"}, {0, "volume at 0, silent"}, {2000, "volume 3 percent"},
                 {100, "volume 1 percent"}, {65500, "volume 99 percent"}, {32768, "volume 50 percent"}};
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
      {3000, 7000, 0, "tram on the right, 70 percent"},
      {7000, 3000, 100, "tram on the left, 70 percent"},
      {5000, 5000, 0, "tram in the middle"},
      {0, 0, 80, "tram on the right, 80 percent"},  // muted: the bar tells
      {0, 65535, 50, "tram on the right, 100 percent"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(TramWords(row.left, row.right, row.bar, 100).toStdString(), row.words) << row.left << "/" << row.right;
}

}  // namespace
}  // namespace earsight
