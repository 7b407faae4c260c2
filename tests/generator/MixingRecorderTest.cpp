/*
 * Drives a MixingRecorder in real time, ends the recording, then reads the WAV file back and
 * checks its samples. Blocks written to the generator device and frames pulled from a tram source
 * meet in one stereo stream, while a DoneEvent counts the device's signals. Opening the device
 * leaves a signal of its own, so a test clears it or waits once more than it has blocks. Positions
 * in the file are worked out in frames of two samples.
 */
#include "generator/MixingRecorder.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "support/WavFile.h"
#include "platform/DoneEvent.h"

namespace earsight {
namespace {

using namespace std::chrono_literals;
using testing::ReadWav;

// Left samples count up from `first`, right ones are their negatives.
std::vector<int16_t> Counting(int frames, int first) {
  std::vector<int16_t> block(2 * static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    block[2 * f] = static_cast<int16_t>(first + f);
    block[2 * f + 1] = static_cast<int16_t>(-(first + f));
  }
  return block;
}

// A tram sound that is one constant frame, counting its pulls.
class ConstantSource : public PcmSource {
 public:
  ConstantSource(int16_t left, int16_t right) : left_(left), right_(right) {}
  void Render(int16_t* frames, int count) override {
    for (int i = 0; i < count; ++i) {
      frames[2 * i] = left_;
      frames[2 * i + 1] = right_;
    }
    pulls.fetch_add(1);
  }
  std::atomic<int> pulls{0};

 private:
  int16_t left_, right_;
};

// Gives a frame number, not a sample index: a first non-zero sample at index 2048 or 2049 yields
// frame 1024 either way. An all-zero recording yields -1, which has to be ruled out before the
// result is used as an offset.
int64_t FirstSound(const std::vector<int16_t>& samples) {
  const auto it = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
  return it == samples.end() ? -1 : (it - samples.begin()) / 2;
}

class MixingRecorderTest : public ::testing::Test {
 protected:
  QString Path() const { return dir.filePath(QStringLiteral("mix.wav")); }
  QTemporaryDir dir;
  // The initializer calls Path(), which reads dir, so dir must stay declared above the recorder.
  // That order also removes the folder after the recorder is gone.
  MixingRecorder recorder{Path()};
  DoneEvent done;
};

TEST_F(MixingRecorderTest, PlaysQueuedBlocksBackToBackUnderTheVolumeWordAndKeepsTheDeviceContract) {
  WaveVolume volume(0x8000FFFFu);  // left full, right at half
  recorder.SetVolume(&volume);
  ASSERT_TRUE(recorder.Begin());
  WaveOutDevice& device = recorder.Generator();
  EXPECT_TRUE(device.Exists());
  ASSERT_TRUE(device.Open(4096, done));
  EXPECT_EQ(done.Pending(), 1u) << "signalled at open";
  // Drops the open signal. Left in place, it would satisfy one of the three waits below, and
  // TryWait would then find one signal too many.
  done.Reset();
  std::vector<int16_t> a = Counting(1024, 1), b = Counting(1024, 3000);
  ASSERT_TRUE(device.Write(a.data()));
  ASSERT_TRUE(device.Write(b.data()));
  ASSERT_TRUE(device.Write(a.data())) << "the same buffer again while its first copy is queued";
  a.assign(a.size(), 7);  // the recorder holds copies
  EXPECT_FALSE(recorder.GeneratorIdle());
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(done.WaitFor(5s)) << "completion " << k;
  EXPECT_FALSE(done.TryWait()) << "once per block";
  EXPECT_TRUE(recorder.GeneratorIdle());
  device.Close();
  EXPECT_EQ(done.Pending(), 1u) << "signalled at close";
  EXPECT_FALSE(device.Write(b.data())) << "closed";
  recorder.End();
  EXPECT_TRUE(recorder.Error().isEmpty()) << recorder.Error().toStdString();

  const testing::WavFile wav = ReadWav(Path());
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.sampleRate, 44100);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(static_cast<int64_t>(wav.samples.size()), 2 * recorder.FramesWritten()) << "the whole file is complete";
  const int64_t start = FirstSound(wav.samples);
  ASSERT_GE(start, 0);
  EXPECT_EQ(start % MixingRecorder::kPeriodFrames, 0) << "a block starts at a period";
  ASSERT_LE(2 * (start + 3072), static_cast<int64_t>(wav.samples.size()));
  const int firsts[] = {1, 3000, 1};
  for (int k = 0; k < 3; ++k) {
    for (int f = 0; f < 1024; ++f) {
      const size_t at = 2 * static_cast<size_t>(start + 1024 * k + f);
      const int value = firsts[k] + f;
      ASSERT_EQ(wav.samples[at], value) << "block " << k << " frame " << f;
      // The half volume is computed in integers that round toward zero: 3000 gives -98304000 /
      // 65535 = -1500, and 1 gives 0. The first frame of a block counting from 1 is therefore
      // silent on the right, and FirstSound finds it through the left sample, which full volume
      // leaves at 1.
      ASSERT_EQ(wav.samples[at + 1], static_cast<int16_t>(-value * 0x8000 / 0xFFFF)) << "block " << k << " frame " << f;
    }
  }
  EXPECT_TRUE(std::all_of(wav.samples.begin() + 2 * (start + 3072), wav.samples.end(), [](int16_t s) { return s == 0; }))
      << "silence after the blocks";
}

TEST_F(MixingRecorderTest, MixesTheTramSoundWithTheBlocksAndClips) {
  WaveVolume volume(0x8000FFFFu);  // the tram source applies the word itself; the recorder must not again
  recorder.SetVolume(&volume);
  // The right value shows whether the volume word was applied twice: at half volume the tram alone
  // would read -10000, and the block's frames -25000 instead of clipping.
  ConstantSource tram(30000, -20000);
  ASSERT_TRUE(recorder.Begin());
  ASSERT_TRUE(recorder.Tram().Start(tram));
  EXPECT_TRUE(recorder.Tram().Running());
  ASSERT_TRUE(recorder.Generator().Open(1024, done));
  std::vector<int16_t> block(512);
  for (size_t j = 0; j < block.size(); j += 2) {
    block[j] = 10000;      // left: 30000 + 10000 clips at 32767
    block[j + 1] = -30000;  // right: -20000 + (-30000 / 2) = -35000 clips at -32768
  }
  ASSERT_TRUE(recorder.Generator().Write(block.data()));
  // One wait takes the signal of Open and the other the end of the block, because the event was
  // not reset here.
  ASSERT_TRUE(done.WaitFor(5s));
  ASSERT_TRUE(done.WaitFor(5s));
  std::this_thread::sleep_for(20ms);
  recorder.Tram().Stop();
  recorder.End();

  const testing::WavFile wav = ReadWav(Path());
  ASSERT_TRUE(wav.ok);
  int mixed = 0, tramOnly = 0;
  for (size_t j = 0; j + 1 < wav.samples.size(); j += 2) {
    const int16_t l = wav.samples[j], r = wav.samples[j + 1];
    // Sorts the frames into block plus tram, tram alone and silence. Silence is allowed because
    // the file also covers the time before Start and after Stop. Anything else, such as the block
    // without the tram, is a failure.
    if (l == 32767 && r == -32768) ++mixed;
    else if (l == 30000 && r == -20000) ++tramOnly;
    else if (l != 0 || r != 0) ADD_FAILURE() << "unexpected frame " << j / 2 << ": " << l << ", " << r;
  }
  EXPECT_EQ(mixed, 256) << "the whole block, clipped";
  EXPECT_GT(tramOnly, 0);
}

TEST_F(MixingRecorderTest, StoppedTramSourceIsNoLongerPulled) {
  ConstantSource tram(100, 100);
  ASSERT_TRUE(recorder.Begin());
  ASSERT_TRUE(recorder.Tram().Start(tram));
  std::this_thread::sleep_for(30ms);
  recorder.Tram().Stop();
  EXPECT_FALSE(recorder.Tram().Running());
  const int pulls = tram.pulls.load();
  EXPECT_GT(pulls, 0);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(tram.pulls.load(), pulls);
  recorder.End();
}

TEST_F(MixingRecorderTest, ResetDropsWhatIsQueuedSignallingEachAndAFullQueueRefuses) {
  // Before the clock runs, a reset is served at once.
  ASSERT_TRUE(recorder.Generator().Open(4096, done));
  const std::vector<int16_t> small = Counting(1024, 1);
  ASSERT_TRUE(recorder.Generator().Write(small.data()));
  // Two different resets: this one clears the event's count, here the open signal, while the
  // generator's drops the queued block and signals it once.
  done.Reset();
  recorder.Generator().Reset();
  EXPECT_EQ(done.Pending(), 1u);
  EXPECT_TRUE(recorder.GeneratorIdle());

  // Blocks of 5.9 s: none completes during the test.
  ASSERT_TRUE(recorder.Generator().Open(1048576, done));
  ASSERT_TRUE(recorder.Begin());
  const std::vector<int16_t> block = Counting(262144, 1);
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(recorder.Generator().Write(block.data())) << k;
  EXPECT_FALSE(recorder.Generator().Write(block.data())) << "eight blocks fill the queue";
  done.Reset();
  std::this_thread::sleep_for(20ms);  // the first block is partly played
  recorder.Generator().Reset();
  EXPECT_EQ(done.Pending(), 8u) << "each dropped block is released, the one playing too";
  EXPECT_TRUE(recorder.GeneratorIdle());
  const int64_t cut = recorder.FramesWritten();
  const std::vector<int16_t> next(block.size(), 12345);
  ASSERT_TRUE(recorder.Generator().Write(next.data()));
  // Far shorter than the 5.9 s block, so End cuts the recording while the block still sounds and
  // the file ends without silence.
  std::this_thread::sleep_for(30ms);
  recorder.End();

  const testing::WavFile wav = ReadWav(Path());
  ASSERT_TRUE(wav.ok);
  // The counting block holds 12345 too, at its frame 12344, about 280 ms in. The search finds the
  // new block because the reset after 20 ms cuts the old one long before that; a much longer sleep
  // there would break this.
  const auto nextStart = std::find(wav.samples.begin(), wav.samples.end(), int16_t{12345});
  ASSERT_NE(nextStart, wav.samples.end()) << "the block after the reset plays";
  const int64_t at = (nextStart - wav.samples.begin()) / 2;
  EXPECT_GE(at, cut - MixingRecorder::kPeriodFrames);
  EXPECT_EQ(at % MixingRecorder::kPeriodFrames, 0);
  EXPECT_EQ(wav.samples[2 * at - 2], 0) << "the dropped block stopped at the reset";
  EXPECT_TRUE(std::all_of(nextStart, wav.samples.end(), [](int16_t s) { return s == 12345; }))
      << "it plays on to the end of the file";
}

TEST_F(MixingRecorderTest, KeepsRealTimeSoABlockSoundsWhenItWasWritten) {
  ASSERT_TRUE(recorder.Begin());
  ASSERT_TRUE(recorder.Generator().Open(4096, done));
  const std::vector<int16_t> block = Counting(1024, 1);
  double writtenAt[2];
  for (double& seconds : writtenAt) {
    // The pause is longer than the 23 ms that 1024 frames last, so the first block has ended
    // before the second is written and the two do not run together.
    std::this_thread::sleep_for(150ms);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - recorder.StartTime()).count();
    ASSERT_TRUE(recorder.Generator().Write(block.data()));
  }
  ASSERT_TRUE(done.WaitFor(5s));
  ASSERT_TRUE(done.WaitFor(5s));
  ASSERT_TRUE(done.WaitFor(5s));
  recorder.End();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - recorder.StartTime()).count();

  const testing::WavFile wav = ReadWav(Path());
  ASSERT_TRUE(wav.ok);
  std::vector<int64_t> starts;
  // Looks at left samples only. Counting from 1 gives the value 1 once per block, at its first
  // frame, so a hit marks the start of a block.
  for (size_t j = 0; j < wav.samples.size(); j += 2)
    if (wav.samples[j] == 1) starts.push_back(static_cast<int64_t>(j / 2));
  ASSERT_EQ(starts.size(), 2u);
  // Within a few periods of the wall clock (the clock renders a period ahead).
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(starts[k] / 44100.0, writtenAt[k], 0.03) << "block " << k;
  EXPECT_NEAR(wav.samples.size() / 2 / 44100.0, elapsed, 0.05) << "the file is as long as the run";
}

// The folders in this path do not exist in the fresh temporary directory. After the failed Begin,
// End must still be callable.
TEST(MixingRecorderErrors, UnwritableFileFailsToBegin) {
  QTemporaryDir dir;
  MixingRecorder recorder(dir.filePath(QStringLiteral("no/such/folder/mix.wav")));
  EXPECT_FALSE(recorder.Begin());
  EXPECT_FALSE(recorder.Recording());
  EXPECT_FALSE(recorder.Error().isEmpty());
  recorder.End();  // nothing to end
}

}  // namespace
}  // namespace earsight
