/*
 * Drives a generator voice through an engine and a hand-pulled back end, and compares what comes
 * out with counting patterns that show which block and frame each sample came from. Blocks enter a
 * queue of limited length either as a continuous stream or as pulses placed on the timeline, and
 * the event is signalled as blocks complete or are dropped. A stream limits how far the engine may
 * render, pulses do not. Opening and closing signal the event too, so tests clear it before they
 * count blocks.
 */
#include "audio/GeneratorVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/CountingBlock.h"
#include "support/Fakes.h"

namespace earsight {
namespace {

using testing::Counting;


// The members build on each other in this order: the engine takes the back end and the voice takes
// the engine, so each must be declared after the one it uses.
class GeneratorVoiceTest : public ::testing::Test {
 protected:
  testing::ManualAudioBackend backend;
  AudioEngine engine{backend, nullptr};
  GeneratorVoice voice{engine};
  DoneEvent done;
};

TEST_F(GeneratorVoiceTest, KeepsTheDeviceContract) {
  EXPECT_TRUE(voice.Exists());
  EXPECT_FALSE(voice.Write(Counting(4, 1).data())) << "not open";
  // A frame is two 16-bit samples, 4 bytes, and 1026 / 4 leaves half a frame over.
  EXPECT_FALSE(voice.Open(1026, done)) << "not whole frames";
  ASSERT_TRUE(voice.Open(4096, done));
  EXPECT_TRUE(engine.Running()) << "opening starts the sound";
  EXPECT_EQ(done.Pending(), 1u) << "signalled at open";
  done.Reset();
  std::vector<int16_t> a = Counting(1024, 1);
  const std::vector<int16_t> b = Counting(1024, 3000);
  ASSERT_TRUE(voice.Write(a.data()));
  ASSERT_TRUE(voice.Write(b.data()));
  ASSERT_TRUE(voice.Write(a.data())) << "the same buffer again while its first copy is queued";
  a.assign(a.size(), 7);  // the voice holds copies
  const std::vector<int16_t> original = Counting(1024, 1);
  // 1000 frames are 2000 samples, which leaves 24 frames of the 1024-frame block unplayed.
  EXPECT_EQ(backend.Pull(1000), std::vector<int16_t>(original.begin(), original.begin() + 2000));
  EXPECT_EQ(done.Pending(), 0u) << "a block completes when all of it has been mixed";
  backend.Pull(24);
  EXPECT_EQ(done.Pending(), 1u);
  const std::vector<int16_t> rest = backend.Pull(2048 + 10);
  EXPECT_EQ(std::vector<int16_t>(rest.begin(), rest.begin() + 2048), b);
  EXPECT_EQ(std::vector<int16_t>(rest.begin() + 2048, rest.begin() + 4096), original);
  EXPECT_EQ(std::vector<int16_t>(rest.begin() + 4096, rest.end()), std::vector<int16_t>(20, 0)) << "then silence";
  EXPECT_EQ(done.Pending(), 3u) << "once per block";
  EXPECT_TRUE(voice.Idle());

  done.Reset();
  for (uint32_t k = 0; k < GeneratorVoice::kSlots; ++k) ASSERT_TRUE(voice.Write(b.data())) << k;
  EXPECT_FALSE(voice.Write(b.data())) << "eight blocks fill the queue";
  backend.Pull(100);  // the first one is partly played
  voice.Reset();
  EXPECT_EQ(done.Pending(), 8u) << "each dropped block is released, the one playing too";
  EXPECT_EQ(backend.Pull(4), std::vector<int16_t>(8, 0));
  EXPECT_TRUE(voice.Write(b.data())) << "room again";
  EXPECT_EQ(backend.Pull(1), (std::vector<int16_t>{3000, -3000})) << "a fresh block starts at its beginning";
  voice.Close();
  // Close adds one signal to the eight from Reset, even though a block is still partly played.
  EXPECT_EQ(done.Pending(), 9u) << "signalled at close";
  EXPECT_FALSE(voice.Write(b.data())) << "closed";
}

struct SpacingCase {
  int32_t blockBytes;
  int64_t expectedDistance;  // frames from one pulse's start to the next
};

// A sweep queues its pulses at once; each starts 20 ms after the one before it
// or when that one has ended, whichever is later.
TEST_F(GeneratorVoiceTest, PulsesKeepTheSweepsRhythmOnTheTimeline) {
  // At 44100 frames a second, 20 ms are 882 frames. Blocks of 1024 bytes hold 256 frames, so the
  // rhythm decides and the distance is 882; blocks of 4096 bytes hold 1024 frames, so the pulse's
  // own length decides. 3528 bytes are exactly 882 frames, where both rules agree.
  for (const SpacingCase c : {SpacingCase{1024, 882}, SpacingCase{4096, 1024}, SpacingCase{3528, 882}}) {
    ASSERT_TRUE(voice.Open(c.blockBytes, done));
    const int frames = c.blockBytes / 4;
    backend.Pull(500);  // the device has been playing silence for a while
    for (int k = 0; k < 7; ++k) ASSERT_TRUE(voice.WritePulse(Counting(frames, 100 * (k + 1)).data()));
    EXPECT_EQ(voice.FramesReady(), Voice::kUnbounded) << "pulses are whole: nothing to wait for";
    // Six distances lead to the start of the seventh pulse; its own length and 100 frames of
    // silence follow. For 1024-byte blocks that is 5292 + 256 + 100 = 5648.
    const int total = static_cast<int>(6 * c.expectedDistance) + frames + 100;
    std::vector<int16_t> expected(2 * static_cast<size_t>(total), 0);
    for (int k = 0; k < 7; ++k) {
      const std::vector<int16_t> pulse = Counting(frames, 100 * (k + 1));
      // The first pulse lands at offset 0, so it starts where the timeline stands now, not back at
      // the opening 500 frames ago. No copy overwrites another, since the distance is never
      // shorter than a pulse.
      std::copy(pulse.begin(), pulse.end(), expected.begin() + 2 * k * c.expectedDistance);
    }
    EXPECT_EQ(backend.Pull(total), expected) << "blocks of " << c.blockBytes << " bytes";
    voice.Close();
  }
}

TEST_F(GeneratorVoiceTest, ANewSweepReplacesThePulsesStillWaiting) {
  ASSERT_TRUE(voice.Open(4096, done));
  done.Reset();
  for (int k = 0; k < 7; ++k) ASSERT_TRUE(voice.WritePulse(Counting(1024, 100 * (k + 1)).data()));
  const std::vector<int16_t> first = backend.Pull(1500);  // pulse 1 whole, pulse 2 sounding
  voice.DropWaitingPulses();
  EXPECT_EQ(done.Pending(), 1u + 5u) << "pulse 1 completed, pulses 3 to 7 dropped";
  EXPECT_EQ(voice.Queued(), 1u) << "the sounding pulse plays on";
  // Seven new pulses and the sounding one make eight, which just fills the queue; they fit only
  // because the five waiting ones were dropped.
  for (int k = 0; k < 7; ++k) ASSERT_TRUE(voice.WritePulse(Counting(1024, 2000 * (k + 1)).data())) << k;
  const std::vector<int16_t> second = backend.Pull(8 * 1024 + 10);
  // The left channel rises by one each frame, and 1500 - 1024 = 476 frames of pulse 2 have been
  // played, so it resumes at 200 + 476 = 676.
  EXPECT_EQ(second[0], 200 + 1500 - 1024) << "pulse 2 goes on where it was";
  std::vector<int64_t> starts;
  for (int k = 0; k < 7; ++k) {
    // Each start value occurs once only: a pulse starting at 2000 ends at 3023, below the next
    // start at 4000. The sample index is halved to get a frame.
    const auto at = std::find(second.begin(), second.end(), static_cast<int16_t>(2000 * (k + 1)));
    starts.push_back(at == second.end() ? -1 : (at - second.begin()) / 2);
  }
  // Pulse 2 has 548 frames left, and the new pulses queue behind it without overlapping.
  const int64_t end2 = 2048 - 1500;
  EXPECT_EQ(starts, (std::vector<int64_t>{end2, end2 + 1024, end2 + 2048, end2 + 3072, end2 + 4096, end2 + 5120,
                                          end2 + 6144}));
  EXPECT_TRUE(voice.Idle());

  // Blocks of a stream are never dropped as pulses.
  ASSERT_TRUE(voice.Write(Counting(1024, 1).data()));
  ASSERT_TRUE(voice.Write(Counting(1024, 1).data()));
  voice.DropWaitingPulses();
  EXPECT_EQ(voice.Queued(), 2u);
}

TEST_F(GeneratorVoiceTest, AStreamThatRunsLateIsDelayedNotTorn) {
  ASSERT_TRUE(voice.Open(1024, done));  // 256 frames a block
  EXPECT_FALSE(engine.StreamOpen());
  std::vector<int16_t> heard;
  int16_t next = 1;
  // Each block goes on counting where the last one ended (1, 257, 513, 769), so the four together
  // equal one pattern of 1024 frames and a gap or repeat would show.
  auto write = [&] {
    ASSERT_TRUE(voice.Write(Counting(256, next).data()));
    next = static_cast<int16_t>(next + 256);
  };
  auto render = [&](int most, int least) {
    std::vector<int16_t> out(2 * static_cast<size_t>(most));
    const int n = engine.Render(out.data(), most, least);
    heard.insert(heard.end(), out.begin(), out.begin() + 2 * n);
    return n;
  };
  write();
  write();
  EXPECT_TRUE(engine.StreamOpen());
  EXPECT_EQ(voice.FramesReady(), 512);
  EXPECT_EQ(render(1000, 0), 512) << "as far as the stream's blocks reach";
  EXPECT_EQ(render(1000, 0), 0) << "the next block is late: nothing rather than a gap";
  write();
  EXPECT_EQ(render(100, 0), 100);
  EXPECT_EQ(voice.FramesReady(), 156);
  write();
  // 156 frames left of the third block and 256 of the fourth.
  EXPECT_EQ(render(1000, 0), 412);
  EXPECT_EQ(heard, Counting(1024, 1)) << "one unbroken stream";

  voice.FinishStream();
  EXPECT_FALSE(engine.StreamOpen()) << "nothing more is awaited";
  // With the stream finished, an empty queue no longer holds the engine back, and it renders all
  // it is asked for.
  EXPECT_EQ(render(10, 0), 10);
  voice.Write(Counting(256, 1).data());
  voice.WritePulse(Counting(256, 1).data());
  EXPECT_FALSE(engine.StreamOpen()) << "a pulse ends the stream";
}

}  // namespace
}  // namespace earsight
