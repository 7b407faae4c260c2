// The error signal on the engine's own thread, as `run` plays it into a WAV
// file, while the controlling thread starts it again and again. Run under
// ThreadSanitizer, this is where a race between them shows.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "audio/AudioEngine.h"
#include "audio/PacedClockBackend.h"
#include "audio/TwoToneSignal.h"
#include "audio/WavWriter.h"
#include "support/ToneLevel.h"
#include "support/WavFile.h"

namespace earsight {
namespace {

using namespace std::chrono_literals;

TEST(TwoToneSignal, BothTonesReachTheOutputInBothEarsWhileItIsStartedAgain) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("out.wav"));
  WavWriter writer;
  ASSERT_TRUE(writer.Open(out));
  PacedClockBackend clock(&writer);
  AudioEngine engine(clock, nullptr);
  TwoToneSignal signal(engine);
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(signal.Play());
    std::this_thread::sleep_for(20ms);
  }
  // The last start plays whole, however late the clock's thread comes round.
  constexpr int64_t kSignalFrames = 2 * TwoToneSignal::kToneFrames + TwoToneSignal::kGapFrames;
  const int64_t lastStart = clock.FramesRendered();
  for (int i = 0; i < 3000 && clock.FramesRendered() < lastStart + 2 * kSignalFrames; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(clock.FramesRendered(), lastStart + 2 * kSignalFrames);
  clock.Stop();
  writer.Close();
  EXPECT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();

  const testing::WavFile wav = testing::ReadWav(out);
  ASSERT_TRUE(wav.ok);
  const size_t frames = wav.samples.size() / 2;
  for (int channel : {0, 1}) {
    // Between the two tones, where nothing was played.
    const double elsewhere = testing::ToneLevel(wav.samples, channel, 1155, 0, frames);
    for (double hz : {TwoToneSignal::kFirstHz, TwoToneSignal::kSecondHz}) {
      const double level = testing::ToneLevel(wav.samples, channel, hz, 0, frames);
      EXPECT_GT(level, 10 * elsewhere) << hz << " Hz, channel " << channel;
      EXPECT_GT(level, 100) << hz << " Hz, channel " << channel;
    }
  }
}

}  // namespace
}  // namespace earsight
