#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "AviWriter.h"
#include "acquisition/BitmapFile.h"
#include "capture/GstCaptureDriver.h"
#include "cue/WaveVolumeAccess.h"
#include "windows/Program.h"
#include "settings/SettingsFile.h"
#include "support/EventLoop.h"
#include "support/FakeWaveOutDevice.h"
#include "support/Fakes.h"
#include "support/QStringPrinter.h"
#include "support/TemporarySettings.h"
#include "widgets/AccessibleWidgets.h"
#include "windows/Form1.h"
#include "windows/Form2.h"

namespace earsight {
namespace {

// The tram sound goes to an output that the test pulls by hand.
testing::ManualAudioBackend& Audio() {
  static testing::ManualAudioBackend output;
  return output;
}

ProgramOptions Options(const QTemporaryDir& dir, MessageSink* messages, CaptureDriver* driver = nullptr) {
  ProgramOptions options;
  options.audioBackend = &Audio();
  options.snapshotDir = dir.path();
  options.persistentVolume = false;
  options.messages = messages;
  options.driver = driver;
  return options;
}

TEST(Program, ShowingTheMainWindowSetsVolumeFieldAndBand) {
  const struct {
    uint16_t left, right;
    const char* text;
    uint16_t writtenLeft, writtenRight;
  } cases[] = {{30000, 10000, "20000", 30000, 10000}, {0, 0, " 0", 0, 0}, {65535, 65535, "65535", 65535, 65535}};
  for (const auto& c : cases) {
    QTemporaryDir dir;
    testing::RecordingMessages messages;
    Program program(Options(dir, &messages));
    SetWaveVolume(program.volume(), c.left, c.right);
    program.Show();
    EXPECT_TRUE(program.session().frames().frame().FrameBitmapCreated);
    EXPECT_EQ(program.panel().DDSpinEdit1.Text().toStdString(), c.text);
    EXPECT_EQ(program.volume().Left(), c.writtenLeft);
    EXPECT_EQ(program.volume().Right(), c.writtenRight);
    EXPECT_EQ(program.panel().ScrollBar1.Position(), 50);
    EXPECT_EQ(program.session().frames().CurrentBand(), 1);
    EXPECT_FALSE(program.form2()->isVisible());
    EXPECT_TRUE(messages.errors.isEmpty());
  }
}

TEST(Program, SoundGeneratorButtonShowsTheGeneratorWithoutModality) {
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  Program program(Options(dir, &messages));
  program.Show();
  auto* button = program.form1()->findChild<QPushButton*>(QStringLiteral("Button3"));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(program.form2()->isVisible());
  EXPECT_FALSE(program.form2()->isModal());
  const QRect where = program.form2()->geometry();
  QTest::mouseClick(button, Qt::LeftButton);  // already shown: nothing changes
  EXPECT_TRUE(program.form2()->isVisible());
  EXPECT_EQ(program.form2()->geometry(), where);
}

// What the user set with the Volume field and the balance bar is kept; the
// silence of muting is not, also when the user quits while muted, and a volume
// set while muted ends the silence and is kept.
TEST(Program, TheUsersVolumeIsKeptInTheSettingsBetweenRuns) {
  testing::TemporarySettings settings;
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  ProgramOptions options = Options(dir, &messages);
  options.persistentVolume = true;
  const auto saved = [&] { return LoadProfile(options.profile).cueVolume; };
  {
    Program first(options);
    EXPECT_EQ(first.volume().Word(), 0xFFFFFFFFu);  // full on the first run
    first.Show();
    first.panel().DDSpinEdit1.SetValue(2000);
    first.panel().ScrollBar1.SetPosition(75);
    EXPECT_EQ(first.volume().Word(), 1000u | (3000u << 16));
    first.Act(KeyAction::Mute);
    EXPECT_EQ(first.volume().Word(), 0u);
    first.form1()->close();  // the user quits while muted
  }
  EXPECT_EQ(saved(), 1000u | (3000u << 16));
  Program second(options);
  EXPECT_EQ(second.volume().Left(), 1000);
  EXPECT_EQ(second.volume().Right(), 3000);
  second.Show();
  EXPECT_EQ(second.panel().DDSpinEdit1.Text(), QStringLiteral("2000"));
  EXPECT_FALSE(second.session().Muted()) << "a new run starts unmuted";

  auto* status = second.form1()->findChild<TextLine*>(QStringLiteral("StatusLine"));
  ASSERT_NE(status, nullptr);
  second.Act(KeyAction::Mute);
  ASSERT_TRUE(second.session().Muted());
  EXPECT_TRUE(status->text().startsWith(QLatin1String("Sound muted"))) << status->text().toStdString();
  // One step up from 2000 is 4000; the silent word has no share to keep, so
  // both sides get it.
  second.Act(KeyAction::VolumeUp);
  EXPECT_FALSE(second.session().Muted());
  EXPECT_EQ(second.volume().Word(), 4000u | (4000u << 16));
  EXPECT_EQ(saved(), 4000u | (4000u << 16));
  EXPECT_FALSE(status->text().startsWith(QLatin1String("Sound muted"))) << status->text().toStdString();
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
}

QImage Street() { return LoadBitmapFile(QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/08.05.2007 - 17.33.19.bmp")); }

// With no device for the generator, the bird mode's seven pulses of a frame
// each find no device; the user hears of it once for each Once or Start, not
// once a pulse or a tick.
TEST(Program, WithNoSoundDeviceTheBirdModeSaysSoOncePerUserAction) {
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::FakeCaptureDriver driver;
  driver.frame = Street();
  testing::FakeWaveOutDevice waveOut;
  waveOut.exists = false;
  ProgramOptions options = Options(dir, &messages, &driver);
  options.waveOut = &waveOut;
  Program program(options);
  program.Show();
  ASSERT_EQ(program.panel().AnalysisMode(), 3);
  auto* start = program.form1()->findChild<QPushButton*>(QStringLiteral("Button1"));
  auto* once = program.form1()->findChild<QPushButton*>(QStringLiteral("Button2"));
  ASSERT_TRUE(start != nullptr && once != nullptr);
  const auto tick = [&] { program.session().Guarded([&] { program.session().Timer1Timer(); }); };
  const QString noDevice = QStringLiteral("Ошибка аудиоустройства");
  const struct {
    const char* action;
    std::function<void()> act;
    int told;  // messages so far
  } steps[] = {
      {"Once", [&] { QTest::mouseClick(once, Qt::LeftButton); }, 1},
      {"Once again", [&] { QTest::mouseClick(once, Qt::LeftButton); }, 2},
      {"Start", [&] { QTest::mouseClick(start, Qt::LeftButton); }, 2},  // its ticks play the sweeps
      {"three ticks", [&] {
         tick();
         tick();
         tick();
       }, 3},
      {"Stop", [&] { QTest::mouseClick(start, Qt::LeftButton); }, 3},
      {"Start again", [&] { QTest::mouseClick(start, Qt::LeftButton); }, 3},
      {"a tick", tick, 4},
      {"another tick", tick, 4},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_EQ(messages.messages, QStringList(step.told, noDevice)) << step.action;
  }
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(program.lastBands().size(), 7u) << "the sweep ran its bands";
  EXPECT_EQ(waveOut.WriteCount(), 0u);
  QTest::mouseClick(start, Qt::LeftButton);
}

// The main window closed by its user while a repeating run goes and the
// generator plays: the program's event loop ends, the generator stops, the
// program ends with nothing left running, and the user's volume is kept.
TEST(Program, ClosingTheMainWindowDuringARunEndsTheProgramCleanly) {
  testing::TemporarySettings settings;
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::FakeCaptureDriver driver;
  driver.frame = Street();
  testing::FakeWaveOutDevice waveOut;
  ProgramOptions options = Options(dir, &messages, &driver);
  options.persistentVolume = true;
  options.waveOut = &waveOut;
  // As the program runs it: only the window's own close ends the event loop.
  const bool quitOnLastWindow = QApplication::quitOnLastWindowClosed();
  QApplication::setQuitOnLastWindowClosed(false);
  auto program = std::make_unique<Program>(options);
  program->Show();
  program->Act(KeyAction::VolumeDown);
  program->panel().ComboBox1.SetItemIndex(0);  // the tram sound plays through the sound output
  program->Act(KeyAction::StartStop);
  ASSERT_TRUE(program->Timer1().Enabled());
  ASSERT_TRUE(Audio().Running());
  program->Button3Click();
  program->session().generatorPanel().ComboBox1.SetItemIndex(1);  // continuous
  QTest::mouseClick(program->form2()->btnPlay(), Qt::LeftButton);
  ASSERT_TRUE(waveOut.WaitForWrites(1));
  ASSERT_EQ(program->form2()->btnPlay()->text(), QStringLiteral("Stop"));

  QTimer::singleShot(0, program->form1(), [&] { program->form1()->close(); });
  // Were the close to leave the loop running, this ends it with another status.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(3); });
  watchdog.start(60000);
  const int status = QApplication::exec();
  watchdog.stop();
  QApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(program->form1()->isVisible());
  EXPECT_FALSE(program->form2()->isVisible());
  EXPECT_EQ(program->form2()->btnPlay()->text(), QStringLiteral("Play")) << "the generator stopped with its window";
  EXPECT_FALSE(waveOut.IsOpen());
  const size_t written = waveOut.WriteCount();

  program.reset();  // as main() does once the loop has ended
  EXPECT_FALSE(Audio().Running()) << "the sound output stopped";
  EXPECT_EQ(waveOut.WriteCount(), written) << "no worker wrote on";
  EXPECT_EQ(LoadProfile(QLatin1String(kDefaultProfile)).cueVolume, 63535u | (63535u << 16));
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
}

// The bundled street, analysed tick after tick in mode 0 as a long run does:
// each balance splits the user's level again, so none of them lowers it, and
// the saved volume, and with it the next run, stays as the user set it.
TEST(Program, ModeZeroTicksLeaveTheUsersVolumeAsTheUserSetIt) {
  const struct {
    uint16_t left, right;
    bool clamps;  // the street's balance asks more than 65535 of one side
  } cases[] = {{65535, 65535, true}, {20000, 60000, false}, {30000, 10000, false}, {1, 1, false}, {0, 0, false}};
  for (const auto& c : cases) {
    const uint32_t word = c.left | (static_cast<uint32_t>(c.right) << 16);
    const int total = c.left + c.right;
    testing::TemporarySettings settings;
    QSettings().setValue(QStringLiteral("output/volume"), word);
    QTemporaryDir dir;
    testing::RecordingMessages messages;
    testing::FakeCaptureDriver driver;
    driver.frame = Street();
    ProgramOptions options = Options(dir, &messages, &driver);
    options.persistentVolume = true;
    {
      Program program(options);
      program.Show();
      EXPECT_EQ(program.volume().Word(), word) << total;
      program.panel().ComboBox1.SetItemIndex(0);
      Session& session = program.session();
      ASSERT_TRUE(session.Guarded([&] { session.Button1Click(); })) << messages.errors.join(' ').toStdString();
      int shortTicks = 0, clampedTicks = 0;
      for (int tick = 0; tick < 50; ++tick) {
        ASSERT_TRUE(session.Guarded([&] { session.Timer1Timer(); })) << messages.errors.join(' ').toStdString();
        const int left = program.volume().Left(), right = program.volume().Right();
        if (left == 65535 || right == 65535) ++clampedTicks;
        else if (left + right < total - 1) ++shortTicks;
      }
      EXPECT_EQ(shortTicks, 0) << total;
      EXPECT_EQ(clampedTicks > 0, c.clamps) << total;
      EXPECT_NE(program.panel().ScrollBar1.Position(), 50) << "the street is not centred";
      ASSERT_TRUE(session.Guarded([&] { session.Button1Click(); }));
      EXPECT_EQ(QSettings().value(QStringLiteral("output/volume")).toUInt(), word) << total;
    }
    Program next(options);
    EXPECT_EQ(next.volume().Word(), word) << total;
  }
}

// A real "Once" through the window, with the Qt capture driver and no camera:
// the grab falls back to the bundled frame and a snapshot is written.
TEST(Program, OnceWithoutACameraAnalysesTheFallbackFrameAndSavesASnapshot) {
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  Program program(Options(dir, &messages));
  program.Show();
  auto* once = program.form1()->findChild<QPushButton*>(QStringLiteral("Button2"));
  QTest::mouseClick(once, Qt::LeftButton);
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(program.session().frames().frame().MaxX, 351);
  EXPECT_EQ(program.session().frames().frame().MaxY, 287);
  const QImage fallback = LoadBitmapFile(dir.filePath(QStringLiteral("08.05.2007 - 17.33.19.bmp")));
  EXPECT_EQ(program.session().frames().frame().Pixels[200][200], static_cast<int32_t>(Canvas::FromQRgb(fallback.pixel(200, 200))));
  const QStringList snapshots = QDir(dir.path()).entryList({QStringLiteral("*.bmp")}, QDir::Files);
  EXPECT_EQ(snapshots.size(), 2) << snapshots.join(QLatin1Char(',')).toStdString();
  EXPECT_FALSE(program.session().frames().frame().CaptureWnd);
  EXPECT_EQ(program.form1()->findChild<QWidget*>(QStringLiteral("CaptureWindow")), nullptr);
}

TEST(Program, MissingFallbackFrameIsShownInTheErrorBoxAndTheRunGoesOn) {
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::FakeCaptureDriver driver;
  driver.grabResult = 0;
  // A folder inside a plain file can never be made, so no bundled copy gets there.
  QFile blocker(dir.filePath(QStringLiteral("plain-file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  SnapshotFolder locked(blocker.fileName() + QStringLiteral("/snapshots"));
  ProgramOptions options = Options(dir, &messages, &driver);
  options.snapshotDir = locked.Path();
  Program program(options);
  program.Show();
  program.session().Guarded([&] { program.session().Button1Click(); });
  ASSERT_EQ(messages.errors.size(), 1);
  EXPECT_TRUE(messages.errors[0].contains(locked.FallbackFramePath()));
  // The steps before the failure stay done: the run is going.
  EXPECT_EQ(program.panel().Button1.Caption(), QStringLiteral("Stop"));
  EXPECT_TRUE(program.Timer1().Enabled());
  program.session().Guarded([&] { program.session().Button1Click(); });
  EXPECT_FALSE(program.Timer1().Enabled());
}

TEST(Program, AVideoFilePlaysAsTheCamera) {
  QTemporaryDir dir;
  QList<QImage> frames;
  QImage halves = testing::GreyFrame(64, 48, 180);
  for (int y = 0; y < 48; ++y)
    for (int x = 32; x < 64; ++x) halves.setPixel(x, y, qRgb(60, 60, 60));
  for (int i = 0; i < 10; ++i) frames << halves;
  const QString video = dir.filePath(QStringLiteral("grey.avi"));
  ASSERT_TRUE(assets::WriteAvi(video, frames, 10, assets::AviCodec::Raw));
  testing::RecordingMessages messages;
  ProgramOptions options = Options(dir, &messages);
  options.source = {CaptureSource::Kind::Media, video};
  Program program(options);
  program.Show();
  program.session().Guarded([&] { program.session().Button2Click(); });
  ASSERT_TRUE(testing::SpinUntil([&] { return !program.session().HandlerWaiting(); }, 60000));
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  // Scaled to the capture size; light left half and dark right half, unlike the
  // drawn fallback street.
  EXPECT_EQ(program.session().frames().frame().MaxX, 351);
  EXPECT_EQ(program.session().frames().frame().MaxY, 287);
  EXPECT_NEAR(program.session().frames().frame().Pixels[10][10] & 0xFF, 180, 2);
  EXPECT_NEAR(program.session().frames().frame().Pixels[300][250] & 0xFF, 60, 2);
}

// A source that fails, missing or no video at all, ends the wait for its first
// frame as soon as the player says so, rather than when the wait times out.
TEST(Program, AVideoSourceThatCannotBeOpenedFallsBackToTheFile) {
  QTemporaryDir dir;
  const QString notAVideo = testing::NotAVideo(dir.path());
  ASSERT_FALSE(notAVideo.isEmpty());
  for (const QString& source : {dir.filePath(QStringLiteral("gone.avi")), notAVideo}) {
    SCOPED_TRACE(source.toStdString());
    testing::RecordingMessages messages;
    ProgramOptions options = Options(dir, &messages);
    options.source = {CaptureSource::Kind::Media, source};
    Program program(options);
    program.Show();
    GstCaptureDriver* driver = program.captureDriver();
    ASSERT_NE(driver, nullptr);
    // Both limits lie far beyond what a failing source takes to say so, even on a
    // loaded machine; only a wait that ignores the failure reaches the watchdog.
    driver->firstFrameTimeoutMs = 120000;
    bool waitOutlivedTheFailure = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] { waitOutlivedTheFailure = true; });
    watchdog.start(60000);
    program.panel().ComboBox1.SetItemIndex(0);
    program.session().Guarded([&] { program.session().Button1Click(); });
    ASSERT_TRUE(testing::SpinUntil([&] { return !program.session().HandlerWaiting(); }, 60000));
    program.session().Guarded([&] { program.session().Timer1Timer(); });
    EXPECT_FALSE(waitOutlivedTheFailure);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
    const QImage fallback = LoadBitmapFile(dir.filePath(QStringLiteral("08.05.2007 - 17.33.19.bmp")));
    EXPECT_EQ(program.session().frames().frame().Pixels[100][100], static_cast<int32_t>(Canvas::FromQRgb(fallback.pixel(100, 100))));
    program.session().Guarded([&] { program.session().Button1Click(); });
    EXPECT_FALSE(program.session().frames().frame().CaptureWnd);
  }
}

// What the program draws stays on the window: a repaint shows it again.
TEST(Program, TheCanvasIsShownAgainWheneverTheWindowRepaints) {
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  Program program(Options(dir, &messages));
  program.Show();
  program.session().Guarded([&] { program.session().AnalyseStill(testing::GreyFrame(352, 288, 90)); });
  for (int repaint = 0; repaint < 2; ++repaint) {
    program.form1()->repaint();
    const QImage shown = program.form1()->grab().toImage();
    EXPECT_EQ(shown.pixel(5, 305), qRgb(90, 90, 90)) << repaint;
    EXPECT_EQ(shown.pixel(351, 587), qRgb(90, 90, 90)) << repaint;
  }
}

TEST(Program, ARunShowsItsCaptureWindowAtTheTopLeftUntilStopped) {
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  Program program(Options(dir, &messages));
  program.Show();
  program.session().Guarded([&] { program.session().Button1Click(); });
  auto* capture = program.form1()->findChild<QWidget*>(QStringLiteral("CaptureWindow"));
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(capture->geometry(), QRect(0, 0, 352, 288));
  EXPECT_EQ(capture->windowTitle(), QStringLiteral("My Own Capture Window"));
  EXPECT_TRUE(capture->isVisible());
  program.session().Guarded([&] { program.session().Button1Click(); });
  EXPECT_EQ(program.form1()->findChild<QWidget*>(QStringLiteral("CaptureWindow")), nullptr);
}

// A live test pattern (a moving ball) as the camera of the shown window: Start
// grabs a live frame and shows it in the capture window, the window goes on
// showing the moving picture between grabs, and a tick analyses a newer frame.
TEST(Program, ALivePipelineIsTheCameraOfTheShownWindow) {
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  ProgramOptions options = Options(dir, &messages);
  options.source = SourceFromArgument(QStringLiteral("gst:videotestsrc is-live=true pattern=ball ! video/x-raw,framerate=30/1"));
  Program program(options);
  program.Show();
  program.panel().ComboBox1.SetItemIndex(3);
  QTest::mouseClick(program.form1()->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
  ASSERT_TRUE(testing::SpinUntil([&] { return !program.session().HandlerWaiting(); }, 60000));
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  ASSERT_FALSE(program.session().frames().LastGrab().fallback);
  ASSERT_TRUE(program.session().frames().LastGrab().frameAgeMs.has_value());
  auto* capture = program.form1()->findChild<QWidget*>(QStringLiteral("CaptureWindow"));
  ASSERT_NE(capture, nullptr);
  const QImage started = program.session().frames().frame().FrameBitmap;
  EXPECT_EQ(capture->grab().toImage().convertToFormat(QImage::Format_RGB32), started) << "the grabbed frame is shown";
  EXPECT_TRUE(testing::SpinUntil([&] { return capture->grab().toImage().convertToFormat(QImage::Format_RGB32) != started; },
                                 60000))
      << "the ball moves in the capture window between grabs";

  program.session().Guarded([&] { program.session().Timer1Timer(); });
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(program.session().frames().LastGrab().fallback);
  EXPECT_NE(program.session().frames().frame().FrameBitmap, started) << "the tick took a newer frame";
  // The pattern is a white ball on black, nothing like the drawn street.
  const QImage& frame = program.session().frames().frame().FrameBitmap;
  int white = 0, black = 0;
  for (int y = 0; y < frame.height(); y += 4)
    for (int x = 0; x < frame.width(); x += 4) {
      const int grey = qGray(frame.pixel(x, y));
      white += grey > 240;
      black += grey < 15;
    }
  EXPECT_GT(white, 0);
  EXPECT_GT(black, 8 * white);
  program.session().Guarded([&] { program.session().Button1Click(); });
  EXPECT_EQ(program.form1()->findChild<QWidget*>(QStringLiteral("CaptureWindow")), nullptr);
}

TEST(Program, TheBundledDemoVideoPlaysAsTheCamera) {
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  ProgramOptions options = Options(dir, &messages);
  options.source = {CaptureSource::Kind::Media, QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/demo-tram.avi")};
  Program program(options);
  program.Show();
  program.panel().ComboBox1.SetItemIndex(0);
  program.session().Guarded([&] { program.session().Button1Click(); });
  ASSERT_TRUE(testing::SpinUntil([&] { return !program.session().HandlerWaiting(); }, 60000));
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
  // The first frame: a dark street with the bright tram entering on the left.
  const auto grey = [&](int x, int y) { return program.session().frames().frame().Pixels[x][y] & 0xFF; };
  EXPECT_GT(grey(10, 200), 200);
  EXPECT_LT(grey(300, 200), 60);
  program.session().Guarded([&] { program.session().Button1Click(); });
}

}  // namespace
}  // namespace earsight
