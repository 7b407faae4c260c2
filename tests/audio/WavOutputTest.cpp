// The WAV file back end: a paced clock mixes the engine, a writer thread of
// normal priority puts it on disk.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/GeneratorVoice.h"
#include "audio/PacedClockBackend.h"
#include "audio/WavWriter.h"
#include "support/CountingBlock.h"
#include "support/WavFile.h"

namespace earsight {
namespace {

using testing::Counting;

using namespace std::chrono_literals;


TEST(WavWriter, AppendedFramesReachTheFileWholeAndInOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.wav"));
  WavWriter writer;
  ASSERT_TRUE(writer.Open(path));
  // More than the ring holds, in pieces that wrap around it.
  std::vector<int16_t> all;
  for (int piece = 0; piece < 40; ++piece) {
    const std::vector<int16_t> frames = Counting(10007, piece * 7);
    writer.Append(frames.data(), 10007);
    all.insert(all.end(), frames.begin(), frames.end());
  }
  writer.Close();
  EXPECT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();
  const testing::WavFile wav = testing::ReadWav(path);
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.sampleRate, 44100);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_TRUE(wav.samples == all);
}

TEST(WavWriter, FilesThatCannotBeWrittenAreReportedWithTheirName) {
  QTemporaryDir dir;
  // A missing folder, and a disk that is full (the header cannot be written).
  for (const QString& path : {dir.filePath(QStringLiteral("no/such/folder/out.wav")), QStringLiteral("/dev/full")}) {
    WavWriter writer;
    EXPECT_FALSE(writer.Open(path)) << path.toStdString();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_TRUE(writer.Error().contains(path)) << writer.Error().toStdString();
    writer.Close();  // nothing to close
  }
}

TEST(WavWriter, AProducerThatFindsNoRoomNeverWaitsAndTheLossIsReported) {
  QTemporaryDir dir;
  WavWriter writer;
  ASSERT_TRUE(writer.Open(dir.filePath(QStringLiteral("out.wav"))));
  const std::vector<int16_t> big = Counting(static_cast<int>(WavWriter::kRingFrames) + 1, 0);
  EXPECT_FALSE(writer.Push(big.data(), WavWriter::kRingFrames + 1)) << "more than the ring holds";
  writer.Close();
  EXPECT_FALSE(writer.Error().isEmpty());
}

// The clock plays queued blocks back to back under the volume word, as a sound
// card would, and the file is as long as what the clock rendered.
TEST(PacedClock, WritesWhatTheEngineRendersAtTheCardsPace) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mix.wav"));
  WavWriter writer;
  ASSERT_TRUE(writer.Open(path));
  PacedClockBackend clock(&writer);
  WaveVolume volume(0x8000FFFFu);  // left full, right at half
  AudioEngine engine(clock, &volume);
  GeneratorVoice voice(engine);
  DoneEvent done;
  ASSERT_TRUE(voice.Open(4096, done));
  EXPECT_TRUE(clock.Running());
  done.Reset();
  const auto started = std::chrono::steady_clock::now();
  const std::vector<int16_t> a = Counting(1024, 1), b = Counting(1024, 3000);
  for (const auto* block : {&a, &b, &a}) ASSERT_TRUE(voice.Write(block->data()));
  voice.FinishStream();
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(done.WaitFor(5s)) << "completion " << k;
  EXPECT_GE(std::chrono::steady_clock::now() - started, 3 * 1024 * 1000000us / 44100 - 10ms)
      << "three blocks take their playing time";
  std::this_thread::sleep_for(20ms);
  voice.Close();
  clock.Stop();
  writer.Close();
  EXPECT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();

  const testing::WavFile wav = testing::ReadWav(path);
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(static_cast<int64_t>(wav.samples.size()), 2 * clock.FramesRendered()) << "the whole file is complete";
  const auto first = std::find_if(wav.samples.begin(), wav.samples.end(), [](int16_t s) { return s != 0; });
  ASSERT_NE(first, wav.samples.end());
  const int64_t start = (first - wav.samples.begin()) / 2;
  EXPECT_EQ(start % PacedClockBackend::kPeriodFrames, 0) << "a block starts at a period";
  ASSERT_LE(2 * (start + 3072), static_cast<int64_t>(wav.samples.size()));
  const int firsts[] = {1, 3000, 1};
  for (int k = 0; k < 3; ++k) {
    for (int f = 0; f < 1024; ++f) {
      const size_t at = 2 * static_cast<size_t>(start + 1024 * k + f);
      const int value = firsts[k] + f;
      ASSERT_EQ(wav.samples[at], value) << "block " << k << " frame " << f;
      ASSERT_EQ(wav.samples[at + 1], static_cast<int16_t>(-value * 0x8000 / 0xFFFF)) << "block " << k << " frame " << f;
    }
  }
  EXPECT_TRUE(std::all_of(wav.samples.begin() + 2 * (start + 3072), wav.samples.end(), [](int16_t s) { return s == 0; }))
      << "silence after the blocks";
}

}  // namespace
}  // namespace earsight
