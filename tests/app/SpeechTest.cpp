#include <gtest/gtest.h>

#include <signal.h>

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "RecordingSpeaker.h"
#include "app/SpokenMessages.h"
#include "app/Announcer.h"
#include "app/CueWords.h"
#include "app/Form1.h"
#include "app/Program.h"
#include "app/SettingsFile.h"
#include "audio/TwoToneSignal.h"
#include "platform/AccessibleWidgets.h"
#include "platform/Cameras.h"
#include "generator/FakeWaveOutDevice.h"
#include "generator/QStringPrinter.h"
#include "support/EventLoop.h"
#include "support/Fakes.h"
#include "support/StreamServer.h"
#include "support/TemporarySettings.h"
#include "support/ToneLevel.h"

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
    EXPECT_EQ(speaker.Said(), (QStringList{QStringLiteral("speech on"),
                                           QStringLiteral("earsight. Mode 4, 7 birds (max&min horisontal gradient). "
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
    for (int chunks = 0; chunks < 1000 && !program.session().generatorVoice().Idle(); ++chunks) audio.Pull(256);
    ASSERT_TRUE(program.session().generatorVoice().Idle());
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
    ASSERT_TRUE(program.session().balance().Muted());
    speaker.log.clear();
    program.Act(key);
    const QStringList said = speaker.Said();
    ASSERT_EQ(said.size(), 2) << said.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(said[0], QStringLiteral("sound on"));
    EXPECT_FALSE(program.session().balance().Muted());
    speaker.log.clear();
    program.Act(key);  // no longer muted: nothing more to say about it
    EXPECT_EQ(speaker.Said().size(), 1);
  }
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
  EXPECT_EQ(program.volume.Word(), 0xFFFFFFFFu) << "the cue volume is another";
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
  // The status line gives the reason; the voice says it in its own words.
  const QString lost = QStringLiteral("Camera lost (camera Front door not found); using the fallback picture.");
  const QString said = QStringLiteral("Camera not found; using the fallback picture.");
  EXPECT_EQ(run(2), QStringList{said});
  EXPECT_TRUE(status->text().endsWith(lost)) << status->text().toStdString();
  EXPECT_EQ(session.unit().MaxX, 351) << "the fallback picture was analysed";
  EXPECT_EQ(run(1), QStringList{said}) << "told again for a new run";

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
  program.panel.ComboBox1.SetItemIndex(0);
  auto* status = program.form1->findChild<TextLine*>(QStringLiteral("StatusLine"));
  ASSERT_NE(status, nullptr);
  Session& session = program.session();
  const auto tick = [&] { session.Guarded([&] { session.Timer1Timer(); }); };
  session.Guarded([&] { session.Button1Click(); });
  ASSERT_FALSE(session.LastGrab().fallback);

  const QString lost = QStringLiteral("Source lost (no picture for 0.5 s); using the fallback picture.");
  const QString saidLost = QStringLiteral("Source sends no picture; using the fallback picture.");
  const QString back = QStringLiteral("Source is back.");
  ASSERT_EQ(::kill(static_cast<pid_t>(server.ProcessId()), SIGSTOP), 0);
  EXPECT_TRUE(testing::SpinUntil([&] { tick(); return status->text().contains(lost); }, 60000)) << status->text().toStdString();
  EXPECT_TRUE(session.LastGrab().fallback);
  EXPECT_EQ(speaker.Said().count(saidLost), 1);
  ASSERT_EQ(::kill(static_cast<pid_t>(server.ProcessId()), SIGCONT), 0);
  EXPECT_TRUE(testing::SpinUntil([&] { tick(); return status->text().contains(back); }, 60000)) << status->text().toStdString();
  EXPECT_FALSE(session.LastGrab().fallback);
  tick();
  EXPECT_EQ(speaker.Said().count(saidLost), 1);
  EXPECT_EQ(speaker.Said().count(back), 1);
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  session.Guarded([&] { session.Button1Click(); });
}

// What comes while a sweep's pulses wait or play is said once the last one has
// played, in order, a setting's newest value only; outside a sweep, and in a
// tram mode while the tram sound plays, it is said at once.
TEST_F(PacedSpeech, NothingIsSaidUntilTheSweepsLastPulseHasPlayed) {
  ASSERT_EQ(program.panel.AnalysisMode(), 3);
  program.Act(KeyAction::VolumeDown);
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("volume 97 percent")}) << "no sweep yet";

  speaker.log.clear();
  std::vector<bool> pulsesLeftAtSay;
  speaker.onSay = [&](const QString&) { pulsesLeftAtSay.push_back(!program.session().generatorVoice().Idle()); };
  program.Act(KeyAction::Once);
  ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  ASSERT_FALSE(program.session().generatorVoice().Idle()) << "the sweep's pulses wait for the output";
  program.Act(KeyAction::VolumeDown);
  program.Act(KeyAction::BalanceRight);
  program.Act(KeyAction::VolumeDown);
  program.Act(KeyAction::Explain);
  testing::Spin(50);
  EXPECT_TRUE(speaker.Said().isEmpty()) << speaker.Said().join(QLatin1Char('|')).toStdString();
  PlayOutPulses();
  // The explanation came last.
  ASSERT_TRUE(testing::SpinUntil(
      [&] { return !speaker.Said().isEmpty() && speaker.Said().last().startsWith(QLatin1String("band 1, strongest edge")); },
      10000));
  // Where the Once's snapshot went comes first: it was told as the Once ended.
  ASSERT_GE(speaker.Said().size(), 3);
  EXPECT_TRUE(speaker.Said().first().startsWith(QLatin1String("Snapshot saved as "))) << speaker.Said().first().toStdString();
  EXPECT_EQ(speaker.Said().mid(1, speaker.Said().size() - 2),
            (QStringList{QStringLiteral("balance 60 of 100"), QStringLiteral("volume 91 percent")}));
  EXPECT_EQ(pulsesLeftAtSay, std::vector<bool>(speaker.Said().size(), false));

  // A tram mode: the tram sound plays on, and speech is not held for it.
  program.Act(KeyAction::NextMode);
  program.Act(KeyAction::Once);
  ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(program.session().tram().IsPlaying());
  speaker.log.clear();
  program.Act(KeyAction::VolumeUp);
  EXPECT_EQ(speaker.Said(), QStringList{QStringLiteral("volume 94 percent")});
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

// The first screen-off start: the introduction, then the tram sound on the
// left and on the right, then the seven bands from the top down, each named
// before it sounds and none under the voice. Played through once, the profile
// keeps that, so the next start skips it; the key gives it again.
TEST_F(PacedSpeech, FirstRunIntroductionAndHeadphoneCheck) {
  std::vector<int16_t> sound;
  QStringList texts;
  std::vector<size_t> saidAt;  // the frame of the sound each text came at
  bool slowVoice = false;      // each text keeps the voice busy until the test lets it go
  speaker.onSay = [&](const QString& text) {
    speaker.busy = slowVoice;
    if (text == QLatin1String("started") || text == QLatin1String("stopped")) return;  // the run's own news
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
  const QStringList check = {QStringLiteral("tram sound, left"), QStringLiteral("tram sound, right"),
                             QStringLiteral("band 1, top"),      QStringLiteral("band 2"),
                             QStringLiteral("band 3"),           QStringLiteral("band 4"),
                             QStringLiteral("band 5"),           QStringLiteral("band 6"),
                             QStringLiteral("band 7, bottom")};

  program.FirstRunCheck();
  // The run, started as the check begins, waits for its end.
  program.Act(KeyAction::StartStop);
  ASSERT_TRUE(testing::SpinUntil([&] { return program.session().State().run == RunState::Idle; }, 10000));
  playThrough();
  EXPECT_EQ(program.session().State().run, RunState::Repeating);
  program.Act(KeyAction::StartStop);
  ASSERT_EQ(texts.size(), 3 + check.size()) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(texts.mid(3), check);
  EXPECT_TRUE(texts[1].contains(QLatin1String("h: the introduction and the headphone check"))) << texts[1].toStdString();
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  const auto loudness = [&](int channel, size_t from, size_t to) {
    double sum = 0;
    for (size_t f = from; f < to; ++f) sum += std::abs(sound[2 * f + channel]);
    return sum;
  };
  // The tram sound in one ear at a time, for as long as its words stand.
  EXPECT_GT(loudness(0, saidAt[3], saidAt[4]), 0);
  EXPECT_EQ(loudness(1, saidAt[3], saidAt[4]), 0);
  EXPECT_EQ(loudness(0, saidAt[4], saidAt[5]), 0);
  EXPECT_GT(loudness(1, saidAt[4], saidAt[5]), 0);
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
  EXPECT_EQ(program.volume.Word(), 0xFFFFFFFFu) << "the user's volume back";
  EXPECT_TRUE(LoadProfile(QLatin1String(kDefaultProfile)).introductionGiven);

  texts.clear();
  program.FirstRunCheck();
  EXPECT_FALSE(program.CheckRunning());
  EXPECT_TRUE(texts.isEmpty());

  // Again by key, with a voice that takes its time: nothing sounds while it speaks.
  slowVoice = true;
  program.Act(KeyAction::HeadphoneCheck);
  const size_t quietFrom = sound.size() / 2;
  pull(20);
  EXPECT_EQ(texts.size(), 1);
  EXPECT_EQ(loudness(0, quietFrom, sound.size() / 2) + loudness(1, quietFrom, sound.size() / 2), 0);
  slowVoice = false;
  speaker.busy = false;
  playThrough();
  EXPECT_EQ(texts.mid(3), check);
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
    EXPECT_EQ(program.volume.Word(), row.cueVolume) << row.profile;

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
