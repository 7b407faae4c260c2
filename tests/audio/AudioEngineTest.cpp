/*
 * Plays constant voices through an engine whose output is pulled by hand, so that every expected
 * sample can be worked out beforehand. Voices add their frames into one 32-bit mix, and the engine
 * scales that sum by the volume word and clips it to 16 bits. Pulling from the back end stands for
 * the device asking for sound, while direct calls of Render also set the fewest frames it has to
 * deliver. The timeline adds up over the calls within a test, so later expectations rest on
 * earlier ones.
 */
#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/Fakes.h"

namespace earsight {
namespace {

// A voice of one constant frame; it can be told how far its data reaches.
class ConstantVoice : public Voice {
 public:
  ConstantVoice(int16_t left, int16_t right) : left_(left), right_(right) {}
  void MixInto(int32_t* mix, int frames, int64_t at) override {
    // Keeps the timeline position of each call, which lets a test see how a render was split and
    // whether a voice was called at all.
    firstFrames.push_back(at);
    // Adds instead of assigning, because other voices share the mix.
    for (int f = 0; f < frames; ++f) {
      mix[2 * f] += left_;
      mix[2 * f + 1] += right_;
    }
  }
  int64_t FramesReady() const override { return ready; }
  int64_t ready = kUnbounded;
  std::vector<int64_t> firstFrames;

 private:
  int16_t left_, right_;
};

// The low half of the word scales the left channel and the high half the right, as level / 65535
// with the fraction cut off toward zero. With 0x40000001, right is 32767 × 16384 / 65535 = 8191.9,
// giving 8191, and left is 32767 × 1 / 65535, giving 0.
TEST(ApplyVolume, ScalesEachChannelByItsLevel) {
  const int32_t in[] = {32767, 32767, -32768, -32768, 1000, -1000};
  const struct {
    uint32_t word;
    int16_t expected[6];
  } cases[] = {
      {0xFFFFFFFFu, {32767, 32767, -32768, -32768, 1000, -1000}},
      {0x00000000u, {0, 0, 0, 0, 0, 0}},
      {0xFFFF8000u, {16383, 32767, -16384, -32768, 500, -1000}},
      {0x0000FFFFu, {32767, 0, -32768, 0, 1000, 0}},
      {0x40000001u, {0, 8191, 0, -8192, 0, -250}},
  };
  for (const auto& c : cases) {
    int16_t out[6];
    ApplyVolume(out, in, 6, c.word);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(out[j], c.expected[j]) << std::hex << c.word << std::dec << " word " << j;
  }
}

struct MixCase {
  int16_t tramLeft, tramRight, toneLeft, toneRight;
  uint32_t volumeWord;
  int16_t left, right;
};

// The volume word scales the sum of the voices once, truncating toward zero,
// and the result is limited to 16 bits.
TEST(AudioEngine, AppliesTheVolumeWordOnceToTheSumAndClips) {
  // The fifth row tells the order of the steps: 40000 × 32767 / 65535 gives 19999, whereas
  // clipping to 32767 first would give 16383.
  const MixCase cases[] = {
      {1000, -2000, 0, 0, 0xFFFFFFFFu, 1000, -2000},          // full scale leaves a voice as it is
      {1000, -2000, 0, 0, 0x40008000u, 500, -500},            // left at half, right at a quarter
      {1, 1, 1, 1, 0x80008000u, 1, 1},                        // (1 + 1) × 32768 / 65535: once, not 0 + 0
      {30000, -20000, 10000, -30000, 0xFFFFFFFFu, 32767, -32768},
      {30000, -20000, 10000, -30000, 0x7FFF7FFFu, 19999, -24999},  // scaled before it is clipped
      {5, 5, 5, 5, 0x00000000u, 0, 0},
  };
  for (const MixCase& c : cases) {
    testing::ManualAudioBackend backend;
    WaveVolume volume(c.volumeWord);
    AudioEngine engine(backend, &volume);
    ConstantVoice tram(c.tramLeft, c.tramRight), tone(c.toneLeft, c.toneRight);
    engine.AddVoice(tram);
    engine.AddVoice(tone);
    ASSERT_TRUE(engine.EnsureRunning());
    // Two frames are pulled to show that the second is scaled from a fresh sum, not from what the
    // first left in the mix.
    EXPECT_EQ(backend.Pull(2), (std::vector<int16_t>{c.left, c.right, c.left, c.right}))
        << c.tramLeft << "+" << c.toneLeft << " under " << std::hex << c.volumeWord;
  }
}

TEST(AudioEngine, RendersOneTimelineInChunksAndStopsWhereAVoiceRunsOutOfData) {
  testing::ManualAudioBackend backend;
  AudioEngine engine(backend, nullptr);
  ConstantVoice voice(1, 1);
  engine.AddVoice(voice);
  std::vector<int16_t> out(2 * 3000);
  // 3000 frames are mixed as 1024 + 1024 + 952.
  EXPECT_EQ(engine.Render(out.data(), 3000, 0), 3000);
  EXPECT_EQ(voice.firstFrames, (std::vector<int64_t>{0, 1024, 2048})) << "chunks follow each other on the timeline";
  EXPECT_EQ(engine.Timeline(), 3000);

  voice.ready = 100;  // a stream whose next block is late
  EXPECT_TRUE(engine.StreamOpen());
  EXPECT_EQ(engine.Render(out.data(), 500, 0), 100) << "no further than its data";
  // The minimum wins over the voice's 100 ready frames, since a device that must have 300 can't be
  // left short.
  EXPECT_EQ(engine.Render(out.data(), 500, 300), 300) << "at least what the device needs";
  EXPECT_EQ(engine.Render(out.data(), 50, 0), 50);
  voice.ready = Voice::kUnbounded;
  EXPECT_FALSE(engine.StreamOpen());
  // 3000 + 100 + 300 + 50: the timeline counts the frames delivered, not those asked for.
  EXPECT_EQ(engine.Timeline(), 3450);
}

TEST(AudioEngine, ARemovedVoiceIsNoLongerCalledAndTheBackEndStartsOnce) {
  testing::ManualAudioBackend backend;
  AudioEngine engine(backend, nullptr);
  ConstantVoice voice(7, 7);
  engine.AddVoice(voice);
  EXPECT_FALSE(engine.Running());
  ASSERT_TRUE(engine.EnsureRunning());
  ASSERT_TRUE(engine.EnsureRunning());
  EXPECT_EQ(backend.Pull(1), (std::vector<int16_t>{7, 7}));
  engine.RemoveVoice(voice);
  // Forgets the calls made before the removal, so that any entry found later comes from a call
  // after it.
  voice.firstFrames.clear();
  EXPECT_EQ(backend.Pull(1), (std::vector<int16_t>{0, 0}));
  EXPECT_TRUE(voice.firstFrames.empty());

  testing::ManualAudioBackend none;
  none.available = false;
  AudioEngine silent(none, nullptr);
  EXPECT_FALSE(silent.DeviceExists());
  EXPECT_FALSE(silent.EnsureRunning());
}

}  // namespace
}  // namespace earsight
