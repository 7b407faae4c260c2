/*
 * Checks the counting completion signal and the wave-out device that plays into a WAV file. A
 * device is opened with a block size in bytes and a DoneEvent; it signals once at open, once per
 * finished or dropped block and once at close. The tests therefore take the open signal before
 * they count blocks. Output is judged by closing the device and reading the file back. The
 * contract and volume tests run at both paces, while timing and queue limits need the real-time
 * one.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <QTemporaryDir>
#include <chrono>
#include <vector>

#include "generator/RecordingWaveOutDevice.h"
#include "support/WavFile.h"
#include "platform/DoneEvent.h"

namespace earsight {
namespace {

using namespace std::chrono_literals;
using testing::ReadWav;
using Pace = RecordingWaveOutDevice::Pace;

TEST(DoneEvent, SignalsAddUpAndEachWaitTakesOne) {
  DoneEvent done;
  EXPECT_FALSE(done.TryWait());
  EXPECT_FALSE(done.WaitFor(5ms));
  done.Set();
  done.Set();
  // The count goes 1, 2, 5; the three successful waits below take one each and leave 2, which
  // Reset discards.
  done.Set(3);
  EXPECT_EQ(done.Pending(), 5u);
  done.Wait();
  EXPECT_TRUE(done.TryWait());
  EXPECT_TRUE(done.WaitFor(5ms));
  EXPECT_EQ(done.Pending(), 2u);
  done.Reset();
  EXPECT_FALSE(done.TryWait());
}

TEST(DoneEvent, WakesAWaitingThread) {
  DoneEvent done;
  std::thread waiter([&] { done.Wait(); });
  // The pause lets the waiter block first. If it is late the test still passes, since the signal
  // is counted and not lost.
  std::this_thread::sleep_for(10ms);
  done.Set();
  waiter.join();
  EXPECT_EQ(done.Pending(), 0u);
}

// A block of `frames` frames whose left samples count up from `first` and whose
// right samples are their negatives.
std::vector<int16_t> CountingBlock(int frames, int first) {
  std::vector<int16_t> block(2 * frames);
  for (int f = 0; f < frames; ++f) {
    // Counting from 0 over 262144 frames passes 32767, where the cast wraps; the test with that
    // block uses only its length.
    block[2 * f] = static_cast<int16_t>(first + f);
    block[2 * f + 1] = static_cast<int16_t>(-(first + f));
  }
  return block;
}

class RecordingDevice : public ::testing::TestWithParam<Pace> {
 protected:
  QString Path() const { return dir.filePath(QStringLiteral("out.wav")); }
  QTemporaryDir dir;
  DoneEvent done;
};

TEST_P(RecordingDevice, KeepsTheContractAndWritesBlocksInOrder) {
  RecordingWaveOutDevice device(Path(), GetParam());
  EXPECT_TRUE(device.Exists());
  // 4096 bytes are 1024 frames of two 16-bit samples. Write gets only a pointer, so each block
  // must hold those 2048 samples.
  ASSERT_TRUE(device.Open(4096, done));
  EXPECT_TRUE(done.TryWait()) << "signalled at open";
  std::vector<int16_t> a = CountingBlock(1024, 0), b = CountingBlock(1024, 5000);
  ASSERT_TRUE(device.Write(a.data()));
  ASSERT_TRUE(device.Write(b.data()));
  ASSERT_TRUE(device.Write(a.data())) << "the same buffer again while its first copy is queued";
  // Overwriting the buffer while blocks may still be queued would put sevens in the file if the
  // device kept the pointer.
  a.assign(a.size(), 7);  // the device holds copies
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(done.WaitFor(5s)) << "completion " << k;
  EXPECT_FALSE(done.TryWait()) << "once per block";
  device.Close();
  EXPECT_TRUE(done.TryWait()) << "signalled at close";
  EXPECT_FALSE(device.Write(b.data())) << "closed";
  EXPECT_TRUE(device.Error().isEmpty());

  const testing::WavFile wav = ReadWav(Path());
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.sampleRate, 44100);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  ASSERT_EQ(wav.samples.size(), 3u * 2048);
  const std::vector<int16_t> expected[] = {CountingBlock(1024, 0), CountingBlock(1024, 5000), CountingBlock(1024, 0)};
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(std::equal(expected[k].begin(), expected[k].end(), wav.samples.begin() + 2048 * k)) << "block " << k;
}

TEST_P(RecordingDevice, AppliesTheVolumeWordPerChannel) {
  // The low half of the word scales the left channel, the high half the right.
  WaveVolume volume(0x8000FFFFu);  // left full, right at half
  RecordingWaveOutDevice device(Path(), GetParam(), &volume);
  ASSERT_TRUE(device.Open(1024, done));
  const std::vector<int16_t> block = CountingBlock(256, 1000);
  device.Write(block.data());
  ASSERT_TRUE(done.WaitFor(5s));  // open
  ASSERT_TRUE(done.WaitFor(5s));  // the block
  device.Close();
  const testing::WavFile wav = ReadWav(Path());
  ASSERT_EQ(wav.samples.size(), 512u);
  EXPECT_EQ(wav.samples[0], 1000);
  EXPECT_EQ(wav.samples[1], -500);
  EXPECT_EQ(wav.samples[510], 1255);
  // -1255 times 0x8000 / 0xFFFF is about -627.51, so the expected -627 shows that scaling drops
  // the fraction toward zero.
  EXPECT_EQ(wav.samples[511], -627);
}

INSTANTIATE_TEST_SUITE_P(Paces, RecordingDevice, ::testing::Values(Pace::Fast, Pace::RealTime),
                         [](const auto& info) { return info.param == Pace::Fast ? "Fast" : "RealTime"; });

TEST(RecordingDeviceRealTime, CompletesBlocksNoSoonerThanTheirPlayingTime) {
  QTemporaryDir dir;
  DoneEvent done;
  RecordingWaveOutDevice device(dir.filePath(QStringLiteral("paced.wav")), Pace::RealTime);
  ASSERT_TRUE(device.Open(4096, done));  // 1024 frames, 23.2 ms
  ASSERT_TRUE(done.TryWait());
  const std::vector<int16_t> block = CountingBlock(1024, 0);
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(device.Write(block.data()));
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(done.WaitFor(5s));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // 8192 frames at 44100 Hz give 185759 microseconds. Only a lower bound is checked, so a slow
  // machine cannot fail it.
  EXPECT_GE(elapsed, std::chrono::microseconds(8 * 1024 * 1000000LL / 44100)) << "eight blocks play one after another";
}

TEST(RecordingDeviceRealTime, ResetDropsWhatIsQueuedAndAFullQueueRefuses) {
  QTemporaryDir dir;
  DoneEvent done;
  RecordingWaveOutDevice device(dir.filePath(QStringLiteral("reset.wav")), Pace::RealTime);
  ASSERT_TRUE(device.Open(1048576, done));  // blocks of 5.9 s: none completes during the test
  ASSERT_TRUE(done.TryWait());
  const std::vector<int16_t> block = CountingBlock(262144, 0);
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(device.Write(block.data())) << k;
  EXPECT_FALSE(device.Write(block.data())) << "eight blocks fill the queue";
  device.Reset();
  // Eight and not nine: the refused write leaves no signal.
  EXPECT_EQ(done.Pending(), 8u) << "each dropped block is released";
  // Clears those eight, so that the one counted after Close is its own.
  done.Reset();
  device.Close();
  EXPECT_EQ(done.Pending(), 1u);
  const testing::WavFile wav = ReadWav(dir.filePath(QStringLiteral("reset.wav")));
  ASSERT_TRUE(wav.ok);
  EXPECT_TRUE(wav.samples.empty()) << "dropped blocks were never played";
}

TEST(RecordingDeviceErrors, UnwritableFileFailsToOpenAndSignalsNothing) {
  QTemporaryDir dir;
  DoneEvent done;
  // The parent folders do not exist, so the file cannot be created.
  RecordingWaveOutDevice device(dir.filePath(QStringLiteral("no/such/folder/out.wav")), Pace::Fast);
  EXPECT_FALSE(device.Open(4096, done));
  EXPECT_EQ(done.Pending(), 0u);
  EXPECT_FALSE(device.Error().isEmpty());
  const int16_t block[2048] = {};
  EXPECT_FALSE(device.Write(block));
  // Close signals only after a successful open, so the count stays at zero here.
  device.Close();
  EXPECT_EQ(done.Pending(), 0u) << "nothing was open";
}

}  // namespace
}  // namespace earsight
