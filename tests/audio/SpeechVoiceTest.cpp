// Speech in the engine: texts in turn, at their own level after the output
// volume, held without a click and let go where they stood; and fed from a
// thread of its own while the clock renders (under ThreadSanitizer).
#include "audio/SpeechVoice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>

#include "audio/AudioEngine.h"
#include "audio/PacedClockBackend.h"
#include "platform/WaveVolume.h"
#include "support/Fakes.h"

namespace earsight {
namespace {

using namespace std::chrono_literals;

// A loud constant voice that follows the output volume, as the cues do.
class CueVoice : public Voice {
 public:
  int16_t level = 0;
  void MixInto(int32_t* mix, int frames, int64_t) override {
    for (int i = 0; i < 2 * frames; ++i) mix[i] += level;
  }
};

// A text of `frames` samples, each its own number from `first` on, so the
// order in which they come out shows.
std::vector<int16_t> Counting(int16_t first, int frames) {
  std::vector<int16_t> samples(static_cast<size_t>(frames));
  std::iota(samples.begin(), samples.end(), first);
  return samples;
}

struct SpeechVoiceTest : ::testing::Test {
  testing::ManualAudioBackend backend;
  WaveVolume volume;
  AudioEngine engine{backend, &volume};
  SpeechVoice speech{engine};
  SpeechVoiceTest() { engine.EnsureRunning(); }
  // The left ear of `frames` pulled frames (the test checks that both agree).
  std::vector<int16_t> Pull(int frames) {
    const std::vector<int16_t> sound = backend.Pull(frames);
    std::vector<int16_t> left;
    for (size_t f = 0; f < sound.size() / 2; ++f) {
      EXPECT_EQ(sound[2 * f], sound[2 * f + 1]) << "frame " << f;
      left.push_back(sound[2 * f]);
    }
    return left;
  }
};

TEST_F(SpeechVoiceTest, TextsPlayInTurnInBothEarsAndEachOnce) {
  ASSERT_TRUE(speech.Queue(Counting(1, 300)));
  ASSERT_TRUE(speech.Queue(Counting(1001, 200)));
  const std::vector<int16_t> heard = Pull(700);
  std::vector<int16_t> expected = Counting(1, 300);
  const std::vector<int16_t> second = Counting(1001, 200);
  expected.insert(expected.end(), second.begin(), second.end());
  expected.resize(700, 0);
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(speech.Queued(), 2u);
  EXPECT_EQ(speech.Played(), 2u);
  EXPECT_EQ(Pull(100), std::vector<int16_t>(100, 0));
}

// The cues' volume, balance and mute leave speech alone; the speech volume
// scales it; the sum is limited, not wrapped. Under speech the cues come out
// at a quarter (the speech heard from the chunk before on: here the first
// case lowers the rest).
TEST_F(SpeechVoiceTest, ItsLevelIsItsOwnAndTheSumIsLimited) {
  CueVoice cue;
  engine.AddVoice(cue);
  const struct {
    uint32_t word;
    double level;
    int16_t cue, text, left, right;
  } cases[] = {
      {0x00000000u, 1.0, 20000, 1000, 1000, 1000},     // cues muted: speech still heard
      {0x8000FFFFu, 1.0, 20000, 1000, 6000, 3500},     // balance to the left: speech the same in both
      {0xFFFFFFFFu, 0.5, 0, 1000, 500, 500},           // half the speech volume
      {0xFFFFFFFFu, 0.0, 0, 1000, 0, 0},               // speech silenced
      {0xFFFFFFFFu, 1.0, 30000, 30000, 32767, 32767},  // limited
      {0xFFFFFFFFu, 1.0, -30000, -30000, -32768, -32768},
  };
  for (const auto& c : cases) {
    volume.SetWord(c.word);
    speech.SetLevel(c.level);
    cue.level = c.cue;
    // Long enough for the cues to settle at their level under the speech.
    ASSERT_TRUE(speech.Queue(std::vector<int16_t>(1000, c.text)));
    const std::vector<int16_t> sound = backend.Pull(1000);
    EXPECT_EQ(sound[2 * 990], c.left) << std::hex << c.word << " level " << c.level;
    EXPECT_EQ(sound[2 * 990 + 1], c.right) << std::hex << c.word << " level " << c.level;
  }
  engine.RemoveVoice(cue);
}

// Held, the voice fades out where it stands and waits; let go, it fades in and
// goes on from there: nothing of the text is skipped or said twice.
TEST_F(SpeechVoiceTest, HeldItFadesOutAndWaitsThenGoesOnWhereItStood) {
  constexpr int kText = 2000;
  ASSERT_TRUE(speech.Queue(std::vector<int16_t>(kText, 10000)));
  std::vector<int16_t> heard = Pull(500);
  speech.SetHeld(true);
  const std::vector<int16_t> fading = Pull(SpeechVoice::kFadeFrames + 100);
  // Falling step by step, no jump: no click.
  for (size_t i = 1; i < fading.size(); ++i) {
    EXPECT_LE(fading[i], fading[i - 1]) << i;
    EXPECT_LE(fading[i - 1] - fading[i], 10000 / SpeechVoice::kFadeFrames + 1) << i;
  }
  EXPECT_EQ(fading.back(), 0);
  EXPECT_EQ(Pull(3000), std::vector<int16_t>(3000, 0)) << "held";
  EXPECT_EQ(speech.Played(), 0u);
  speech.SetHeld(false);
  const std::vector<int16_t> rest = Pull(4000);
  EXPECT_EQ(speech.Played(), 1u);
  heard.insert(heard.end(), fading.begin(), fading.end());
  heard.insert(heard.end(), rest.begin(), rest.end());
  // Every sample of the text came out once: in full, or scaled by a fade.
  const auto sounding = std::count_if(heard.begin(), heard.end(), [](int16_t s) { return s != 0; });
  EXPECT_EQ(sounding, kText - 1) << "the one sample at the bottom of the fade is silent";
  EXPECT_EQ(rest[0], 10000 / SpeechVoice::kFadeFrames);
  EXPECT_EQ(rest[SpeechVoice::kFadeFrames], 10000);
}

// Held before a text begins, not even a fade of it is heard.
TEST_F(SpeechVoiceTest, HeldBeforeATextBeginsNothingOfItIsHeard) {
  speech.SetHeld(true);
  ASSERT_TRUE(speech.Queue(std::vector<int16_t>(1000, 10000)));
  EXPECT_EQ(Pull(1000), std::vector<int16_t>(1000, 0));
  speech.SetHeld(false);
  const std::vector<int16_t> heard = Pull(1500);
  EXPECT_EQ(heard[0], 10000 / SpeechVoice::kFadeFrames);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), 10000), 1000 - SpeechVoice::kFadeFrames + 1);
}

// Cut, the text being said fades out within the fade's length and those
// queued before the cut are dropped; one queued after it plays whole, held or
// not. A cut with nothing said does nothing to what comes next.
TEST_F(SpeechVoiceTest, CutItFadesOutDropsTheRestAndTheNextTextPlays) {
  speech.Cut();
  ASSERT_TRUE(speech.Queue(std::vector<int16_t>(2000, 10000)));
  ASSERT_TRUE(speech.Queue(std::vector<int16_t>(1000, 20000)));
  EXPECT_EQ(Pull(500).back(), 10000) << "an early cut left the next text alone";
  speech.Cut();
  ASSERT_TRUE(speech.Queue(std::vector<int16_t>(600, 5000)));
  const std::vector<int16_t> after = Pull(2 * SpeechVoice::kFadeFrames + 600);
  for (size_t i = 1; i < SpeechVoice::kFadeFrames; ++i) EXPECT_LE(after[i], after[i - 1]) << "fading out at " << i;
  EXPECT_EQ(std::count(after.begin(), after.end(), 20000), 0) << "the text queued before the cut was dropped";
  // The new text right after the fade, faded in from silence, then whole.
  const auto whole = std::find(after.begin(), after.end(), 5000);
  ASSERT_NE(whole, after.end());
  EXPECT_LE(whole - after.begin(), 2 * SpeechVoice::kFadeFrames + 1);
  const auto whole600 = std::count(after.begin(), after.end(), 5000);
  EXPECT_GE(whole600, 600 - SpeechVoice::kFadeFrames);
  EXPECT_LE(whole600, 600);
  EXPECT_EQ(speech.Played(), 3u);
  EXPECT_EQ(speech.Queued(), 3u);
}

// Under a text the cues go down to a quarter, smoothly, and come back after it.
TEST_F(SpeechVoiceTest, TheCuesAreLoweredUnderSpeechAndComeBackAfterIt) {
  CueVoice cue;
  cue.level = 20000;
  engine.AddVoice(cue);
  EXPECT_EQ(Pull(2000).back(), 20000);
  ASSERT_TRUE(speech.Queue(std::vector<int16_t>(6000, 0)));  // silent words: the cue alone is heard
  const std::vector<int16_t> under = Pull(6000);
  for (size_t i = 1; i < under.size(); ++i) EXPECT_LE(under[i], under[i - 1]) << i;
  EXPECT_EQ(under.back(), 20000 * AudioEngine::kLoweredLevel >> 15);
  const std::vector<int16_t> after = Pull(4000);
  for (size_t i = 1; i < after.size(); ++i) EXPECT_GE(after[i], after[i - 1]) << i;
  EXPECT_EQ(after.back(), 20000);
  // No step bigger than the ramp's: no click.
  for (const auto* sound : {&under, &after})
    for (size_t i = 1; i < sound->size(); ++i) EXPECT_LE(std::abs((*sound)[i] - (*sound)[i - 1]), 20) << i;
  engine.RemoveVoice(cue);
}

// A slot is free again once its text has been played; until then a text
// beyond them all stays with the caller.
TEST_F(SpeechVoiceTest, AFullVoiceTakesNoMoreUntilATextHasPlayed) {
  for (uint32_t i = 0; i < SpeechVoice::kSlots; ++i) ASSERT_TRUE(speech.Queue(Counting(1, 10)));
  std::vector<int16_t> extra = Counting(500, 10);
  EXPECT_FALSE(speech.Queue(std::move(extra)));
  EXPECT_EQ(extra, Counting(500, 10)) << "a text not taken is left whole";
  Pull(10);
  EXPECT_TRUE(speech.Queue(std::move(extra)));
  const std::vector<int16_t> heard = Pull(10 * static_cast<int>(SpeechVoice::kSlots));
  EXPECT_EQ(std::vector<int16_t>(heard.end() - 10, heard.end()), Counting(500, 10));
}

// Texts fed from a thread of their own, as the synthesis thread feeds them,
// while the clock's thread renders and the controlling thread holds and lets
// go: all are played, in order.
TEST(SpeechVoiceThreads, FedFromItsOwnThreadWhileTheClockRendersAllArePlayed) {
  PacedClockBackend clock;
  AudioEngine engine(clock, nullptr);
  SpeechVoice speech(engine);
  ASSERT_TRUE(engine.EnsureRunning());
  constexpr uint64_t kTexts = 40;
  std::thread feeder([&] {
    for (uint64_t i = 0; i < kTexts; ++i) {
      std::vector<int16_t> text = Counting(static_cast<int16_t>(i), 441);
      while (!speech.Queue(std::move(text))) std::this_thread::sleep_for(1ms);
    }
  });
  for (int i = 0; i < 20; ++i) {
    speech.SetHeld(i % 2 == 1);
    speech.SetLevel(0.5 + i / 40.0);
    std::this_thread::sleep_for(5ms);
  }
  speech.SetHeld(false);
  feeder.join();
  for (int i = 0; i < 2000 && speech.Played() < kTexts; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(speech.Played(), kTexts);
  clock.Stop();
}

}  // namespace
}  // namespace earsight
