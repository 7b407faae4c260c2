// The windowed program at a real sound server: run under
// scripts/with-pulseaudio.sh (a private server with a null sink).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <vector>

#include "windows/Program.h"
#include "support/BirdPulses.h"
#include "support/EventLoop.h"
#include "support/Fakes.h"
#include "support/MonitorRecorder.h"

namespace earsight {
namespace {

using testing::MonitorRecorder;

TEST(ProgramAtTheSink, OnceInBirdModePlaysSevenPulsesInOrder) {
  QString why;
  if (!MonitorRecorder::ServerReachable(&why)) GTEST_SKIP() << why.toStdString();
  MonitorRecorder recorder;
  QString error;
  ASSERT_TRUE(recorder.Start(&error)) << error.toStdString();

  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::FakeCaptureDriver driver;
  driver.canCreate = false;  // no camera: the fallback frame
  ProgramOptions options;
  options.snapshotDir = dir.path();
  options.persistentVolume = false;
  options.messages = &messages;
  options.driver = &driver;
  Program program(options);  // the Qt outputs
  program.Show();
  testing::Spin(50);
  std::vector<BirdBand> bands;
  QObject::connect(&program.session(), &Session::cueIssued,
                   [&](const IssuedCue& cue) { bands.insert(bands.end(), cue.bands.begin(), cue.bands.end()); });
  program.panel().ComboBox1.SetItemIndex(3);
  const int64_t before = recorder.FramesSoFar();
  ASSERT_TRUE(program.session().Guarded([&] { program.Button2Click(); })) << messages.errors.join(' ').toStdString();
  // Three seconds of the sink, counted in what it gave, not in time that a busy
  // machine stretches: the seven pulses take well under two.
  ASSERT_TRUE(testing::SpinUntil([&] { return recorder.FramesSoFar() >= before + 3 * 44100; }, 60000));
  const std::vector<int16_t> samples = recorder.Stop();
  EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(' ').toStdString();

  ASSERT_EQ(bands.size(), 7u);
  std::vector<std::vector<int16_t>> expected;
  for (const BirdBand& band : bands) {
    EXPECT_EQ(band.seLfreq, 80 * band.band);
    EXPECT_EQ(band.seRfreq, 130 * band.band);
    ASSERT_GT(band.se1LLev + band.se1RLev + band.se2LLev + band.se2RLev, 0);
    expected.push_back(testing::ExpectedPulse(
        {band.se1LLev, band.se1RLev, band.se2LLev, band.se2RLev, band.seLfreq, band.seRfreq}, program.volume().Word()));
  }
  const std::vector<int64_t> at = testing::FindInOrder(samples, expected);
  for (size_t k = 0; k < at.size(); ++k) EXPECT_GE(at[k], 0) << "band " << k + 1;
  if (HasFailure()) testing::KeepRecording(samples, QStringLiteral("ProgramAtTheSink.OnceInBirdMode"));
}

}  // namespace
}  // namespace earsight
