// What every wave-out device promises its caller (platform/WaveOutDevice.h), as
// one typed suite. A test program instantiates it for the devices it can run,
// each through a subject that builds the device and makes its blocks complete:
//
//   struct Subject {
//     static constexpr char kName[] = "...";
//     bool Ready(QString* why);         // false: the device cannot run here (skipped)
//     WaveOutDevice& Device();
//     void Hold();                      // no block completes until Go
//     void Go();
//     bool PlayQueued();                // every queued block completes; false if they did not
//     void PlayOn();                    // the device runs on past its queue for a while
//     std::vector<int16_t> Heard();     // what it played, silent frames left out; playing ends
//   };
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/GeneratorVoice.h"
#include "platform/DoneEvent.h"
#include "platform/WaveOutDevice.h"
#include "support/CountingBlock.h"
#include "support/EventLoop.h"

namespace earsight::testing {

// Generous for a busy machine: every wait is for a state, none measures time.
constexpr int kContractLimitMs = 30000;

// The frames of interleaved stereo samples that are not silent, in order.
inline std::vector<int16_t> SoundOnly(const std::vector<int16_t>& samples) {
  std::vector<int16_t> sound;
  for (size_t j = 0; j + 1 < samples.size(); j += 2) {
    if (samples[j] == 0 && samples[j + 1] == 0) continue;
    sound.push_back(samples[j]);
    sound.push_back(samples[j + 1]);
  }
  return sound;
}

// The engine's generator voice over a back end, as a subject's base that comes
// after the one owning the back end. Holding takes the voice out of the mix, so
// its blocks wait however the clock runs.
class EngineVoice {
 public:
  explicit EngineVoice(AudioBackend& backend) : engine(backend, nullptr), voice(engine) {}

  WaveOutDevice& Device() { return voice; }
  void Hold() { engine.RemoveVoice(voice); }
  void Go() { engine.AddVoice(voice); }
  bool PlayQueued() { return SpinUntil([this] { return voice.Idle(); }, kContractLimitMs); }
  void PlayOn() {
    const int64_t from = engine.Timeline();
    EXPECT_TRUE(SpinUntil([&] { return engine.Timeline() >= from + 4096; }, kContractLimitMs)) << "the clock stopped";
  }

  AudioEngine engine;
  GeneratorVoice voice;
};

template <typename Subject>
class WaveOutContract : public ::testing::Test {
 protected:
  static constexpr int kFrames = 1024;
  static constexpr int32_t kBlockBytes = 4 * kFrames;

  void SetUp() override {
    QString why;
    if (!subject.Ready(&why)) GTEST_SKIP() << why.toStdString();
  }

  WaveOutDevice& Device() { return subject.Device(); }

  // Block k of a ramp that counts up through consecutive blocks from 1: no
  // sample is silent, and every frame tells where it came from.
  static std::vector<int16_t> Ramp(int k) { return Counting(kFrames, 1 + k * kFrames); }
  static std::vector<int16_t> Joined(const std::vector<std::vector<int16_t>>& blocks) {
    std::vector<int16_t> all;
    for (const auto& block : blocks) all.insert(all.end(), block.begin(), block.end());
    return all;
  }

  // They outlive the device, which signals them when it closes.
  DoneEvent done;
  DoneEvent reopened;
  Subject subject;
};

TYPED_TEST_SUITE_P(WaveOutContract);

TYPED_TEST_P(WaveOutContract, SignalsOnceAtOpenAndAtCloseAndRefusesWritesWhileClosed) {
  WaveOutDevice& device = this->Device();
  const std::vector<int16_t> block = this->Ramp(0);
  EXPECT_TRUE(device.Exists());
  EXPECT_FALSE(device.Write(block.data())) << "not open";
  EXPECT_FALSE(device.WritePulse(block.data())) << "not open";
  EXPECT_EQ(this->done.Pending(), 0u);
  ASSERT_TRUE(device.Open(this->kBlockBytes, this->done));
  EXPECT_EQ(this->done.Pending(), 1u) << "once at open";
  // Closing drops what is queued with the one signal of closing.
  this->subject.Hold();
  ASSERT_TRUE(device.Write(block.data()));
  ASSERT_TRUE(device.Write(block.data()));
  device.Close();
  EXPECT_EQ(this->done.Pending(), 2u) << "once at close";
  EXPECT_FALSE(device.Write(block.data())) << "closed";
  EXPECT_FALSE(device.WritePulse(block.data())) << "closed";
  this->subject.Go();
  this->subject.PlayOn();
  EXPECT_EQ(this->done.Pending(), 2u) << "nothing after closing";

  // Closed, it is released: it opens again, for another block size.
  DoneEvent& again = this->reopened;
  ASSERT_TRUE(device.Open(2 * this->kBlockBytes, again));
  EXPECT_EQ(again.Pending(), 1u);
  const std::vector<int16_t> twice = this->Joined({this->Ramp(3), this->Ramp(4)});
  ASSERT_TRUE(device.Write(twice.data()));
  ASSERT_TRUE(this->subject.PlayQueued());
  EXPECT_EQ(again.Pending(), 2u);
  device.Close();
  EXPECT_EQ(again.Pending(), 3u);
  EXPECT_EQ(this->done.Pending(), 2u) << "the first opening's event hears nothing more";
  EXPECT_EQ(this->subject.Heard(), twice) << "only the block written after reopening";
}

TYPED_TEST_P(WaveOutContract, SignalsOncePerCompletedBlockAndPlaysThemInOrder) {
  WaveOutDevice& device = this->Device();
  ASSERT_TRUE(device.Open(this->kBlockBytes, this->done));
  this->done.Reset();
  const std::vector<std::vector<int16_t>> blocks = {this->Ramp(0), this->Ramp(1), this->Ramp(2)};
  this->subject.Hold();
  for (const auto& block : blocks) ASSERT_TRUE(device.Write(block.data()));
  EXPECT_EQ(this->done.Pending(), 0u) << "queued, not yet played";
  this->subject.Go();
  ASSERT_TRUE(this->subject.PlayQueued());
  this->subject.PlayOn();
  EXPECT_EQ(this->done.Pending(), 3u) << "once per block, and nothing while it runs on empty";
  EXPECT_EQ(this->subject.Heard(), this->Joined(blocks));
}

// The device copies a block as it is written: the caller refills its buffer at
// once, and the same buffer written again while its first copy still waits is
// queued again. Streams and pulses alike.
TYPED_TEST_P(WaveOutContract, CopiesEachBlockSoTheCallerMayRefillItsBufferAtOnce) {
  WaveOutDevice& device = this->Device();
  ASSERT_TRUE(device.Open(this->kBlockBytes, this->done));
  this->done.Reset();
  std::vector<std::vector<int16_t>> heard;
  for (const bool pulses : {false, true}) {
    SCOPED_TRACE(pulses ? "pulses" : "stream");
    const auto write = [&](const std::vector<int16_t>& block) {
      return pulses ? device.WritePulse(block.data()) : device.Write(block.data());
    };
    const int first = pulses ? 3 : 0;
    this->subject.Hold();
    std::vector<int16_t> buffer = this->Ramp(first);
    ASSERT_TRUE(write(buffer));
    buffer = this->Ramp(first + 1);
    ASSERT_TRUE(write(buffer));
    ASSERT_TRUE(write(buffer)) << "the same buffer again";
    buffer.assign(buffer.size(), 7);
    this->subject.Go();
    ASSERT_TRUE(this->subject.PlayQueued());
    heard.insert(heard.end(), {this->Ramp(first), this->Ramp(first + 1), this->Ramp(first + 1)});
  }
  EXPECT_EQ(this->done.Pending(), 6u);
  EXPECT_EQ(this->subject.Heard(), this->Joined(heard)) << "each block as it was when written";
}

TYPED_TEST_P(WaveOutContract, ResetDropsEveryQueuedBlockWithASignalForEach) {
  WaveOutDevice& device = this->Device();
  ASSERT_TRUE(device.Open(this->kBlockBytes, this->done));
  this->done.Reset();
  this->subject.Hold();
  for (int k = 0; k < 5; ++k) ASSERT_TRUE(device.Write(this->Ramp(k).data()));
  device.Reset();
  EXPECT_EQ(this->done.Pending(), 5u) << "once per dropped block";
  this->subject.Go();
  this->subject.PlayOn();
  EXPECT_EQ(this->done.Pending(), 5u) << "a dropped block never completes";
  const std::vector<int16_t> after = this->Ramp(6);
  ASSERT_TRUE(device.Write(after.data())) << "still open";
  ASSERT_TRUE(this->subject.PlayQueued());
  EXPECT_EQ(this->done.Pending(), 6u);
  EXPECT_EQ(this->subject.Heard(), after) << "nothing of the dropped blocks";
}

TYPED_TEST_P(WaveOutContract, QueueHoldsEightBlocksAndRefusesANinth) {
  WaveOutDevice& device = this->Device();
  ASSERT_TRUE(device.Open(this->kBlockBytes, this->done));
  this->done.Reset();
  this->subject.Hold();
  std::vector<std::vector<int16_t>> eight;
  for (int k = 0; k < 8; ++k) {
    eight.push_back(this->Ramp(k));
    ASSERT_TRUE(device.Write(eight.back().data())) << "block " << k + 1;
  }
  const std::vector<int16_t> ninth = this->Ramp(8);
  EXPECT_FALSE(device.Write(ninth.data())) << "a ninth block";
  EXPECT_FALSE(device.WritePulse(ninth.data())) << "a ninth block as a pulse";
  EXPECT_EQ(this->done.Pending(), 0u) << "a refused block is not signalled";
  this->subject.Go();
  ASSERT_TRUE(this->subject.PlayQueued());
  EXPECT_EQ(this->done.Pending(), 8u);
  const std::vector<int16_t> later = this->Ramp(9);
  EXPECT_TRUE(device.Write(later.data())) << "room again once blocks completed";
  ASSERT_TRUE(this->subject.PlayQueued());
  EXPECT_EQ(this->done.Pending(), 9u);
  eight.push_back(later);
  EXPECT_EQ(this->subject.Heard(), this->Joined(eight)) << "the refused block is never heard";
}

// A new sweep replaces the pulses of the last one that have not started; the
// blocks of a stream are never dropped so.
TYPED_TEST_P(WaveOutContract, DroppingWaitingPulsesSignalsEachAndKeepsAStream) {
  WaveOutDevice& device = this->Device();
  ASSERT_TRUE(device.Open(this->kBlockBytes, this->done));
  this->done.Reset();
  this->subject.Hold();
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(device.WritePulse(this->Ramp(k).data()));
  device.DropWaitingPulses();
  EXPECT_EQ(this->done.Pending(), 3u) << "once per dropped pulse";
  const std::vector<std::vector<int16_t>> stream = {this->Ramp(4), this->Ramp(5)};
  for (const auto& block : stream) ASSERT_TRUE(device.Write(block.data()));
  device.DropWaitingPulses();
  EXPECT_EQ(this->done.Pending(), 3u) << "a stream's blocks stay";
  this->subject.Go();
  ASSERT_TRUE(this->subject.PlayQueued());
  EXPECT_EQ(this->done.Pending(), 5u);
  EXPECT_EQ(this->subject.Heard(), this->Joined(stream));
}

REGISTER_TYPED_TEST_SUITE_P(WaveOutContract, SignalsOnceAtOpenAndAtCloseAndRefusesWritesWhileClosed,
                            SignalsOncePerCompletedBlockAndPlaysThemInOrder,
                            CopiesEachBlockSoTheCallerMayRefillItsBufferAtOnce,
                            ResetDropsEveryQueuedBlockWithASignalForEach, QueueHoldsEightBlocksAndRefusesANinth,
                            DroppingWaitingPulsesSignalsEachAndKeepsAStream);

// Names the instantiations after their subjects.
struct SubjectName {
  template <typename Subject>
  static std::string GetName(int) {
    return Subject::kName;
  }
};

}  // namespace earsight::testing
