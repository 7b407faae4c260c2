// The program's own voice: texts made into speech by Flite and played through
// the engine, as a device pulls the sound.
#include "speech/FliteSpeaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/AudioEngine.h"
#include "platform/AudioFormat.h"
#include "support/Fakes.h"

namespace earsight {
namespace {

using namespace std::chrono_literals;

struct FliteSpeakerTest : ::testing::Test {
  testing::ManualAudioBackend backend;
  AudioEngine engine{backend, nullptr};

  // Pulls the sound as a device would until the speaker has played all it
  // was given (waiting for the synthesis thread while there is nothing yet),
  // and returns the left ear, checking that the right one is the same.
  std::vector<int16_t> PlayOut(const Speaker& speaker) {
    std::vector<int16_t> left;
    for (int round = 0; round < 20000 && speaker.Busy(); ++round) {
      const std::vector<int16_t> chunk = backend.Pull(441);
      bool sounding = false;
      for (size_t f = 0; f < chunk.size() / 2; ++f) {
        EXPECT_EQ(chunk[2 * f], chunk[2 * f + 1]);
        left.push_back(chunk[2 * f]);
        sounding = sounding || chunk[2 * f] != 0;
      }
      if (!sounding) std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(speaker.Busy()) << "still busy after the test's patience";
    return left;
  }
};

// From the first sounding sample to the last.
size_t SpokenLength(const std::vector<int16_t>& sound) {
  const auto loud = [](int16_t s) { return std::abs(s) > 100; };
  const auto first = std::find_if(sound.begin(), sound.end(), loud);
  const auto last = std::find_if(sound.rbegin(), sound.rend(), loud);
  return first == sound.end() ? 0 : static_cast<size_t>(last.base() - first);
}

int Peak(const std::vector<int16_t>& sound) {
  int peak = 0;
  for (int16_t s : sound) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

TEST_F(FliteSpeakerTest, WhatItSaysIsHeardAtTheRateAndVolumeSet) {
  FliteSpeaker speaker(engine);
  ASSERT_TRUE(speaker.HasVoice());
  const QString text = QStringLiteral("Mode 3, started");
  struct Heard {
    size_t length;
    int peak;
  };
  const auto hear = [&](double rate, double volume) {
    speaker.SetRate(rate);
    speaker.SetVolume(volume);
    speaker.Say(text);
    EXPECT_TRUE(speaker.Busy());
    const std::vector<int16_t> sound = PlayOut(speaker);
    return Heard{SpokenLength(sound), Peak(sound)};
  };
  const Heard normal = hear(0, 1), fast = hear(1, 1), slow = hear(-1, 1), quiet = hear(0, 0.25);
  // A short sentence: about a second at the normal rate.
  EXPECT_GT(normal.length, FramesForMs(500));
  EXPECT_LT(normal.length, FramesForMs(3000));
  EXPECT_GT(normal.peak, 5000);
  // Half as long at the fastest, twice at the slowest, give or take the pauses.
  EXPECT_LT(fast.length, normal.length * 3 / 4);
  EXPECT_GT(slow.length, normal.length * 3 / 2);
  // The same speech, a quarter as loud.
  EXPECT_NEAR(quiet.peak, normal.peak / 4, 2);
}

// Texts said one after another are each heard whole, in turn, and the voice
// is busy until the last has played.
TEST_F(FliteSpeakerTest, TextsSaidInARowAreHeardInTurn) {
  FliteSpeaker speaker(engine);
  const QString first = QStringLiteral("Volume 80 percent"), second = QStringLiteral("Balance centre");
  speaker.Say(first);
  const size_t firstAlone = SpokenLength(PlayOut(speaker));
  speaker.Say(second);
  const size_t secondAlone = SpokenLength(PlayOut(speaker));
  speaker.Say(first);
  speaker.Say(second);
  // Their quiet ends, not counted alone, lie between them; a late second
  // text would leave a gap, never an overlap.
  EXPECT_GE(SpokenLength(PlayOut(speaker)), firstAlone + secondAlone);
}

// Paused before it speaks, nothing is heard and the text waits; resumed, it is said.
TEST_F(FliteSpeakerTest, PausedTheTextWaitsResumedItIsSaid) {
  FliteSpeaker speaker(engine);
  speaker.Pause();
  speaker.Say(QStringLiteral("Camera lost"));
  std::vector<int16_t> held;
  for (int i = 0; i < 200; ++i) {
    const std::vector<int16_t> chunk = backend.Pull(441);
    held.insert(held.end(), chunk.begin(), chunk.end());
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(Peak(held), 0);
  EXPECT_TRUE(speaker.Busy());
  speaker.Resume();
  EXPECT_GT(Peak(PlayOut(speaker)), 5000);
}

// With nowhere to play, a text is dropped rather than kept waiting; and a
// speaker that ends mid-sentence leaves the output silent and whole.
TEST_F(FliteSpeakerTest, NowhereToPlayOrEndedMidSentence) {
  {
    backend.available = false;
    FliteSpeaker speaker(engine);
    speaker.Say(QStringLiteral("Stopped"));
    EXPECT_FALSE(speaker.Busy());
    backend.available = true;
  }
  {
    FliteSpeaker speaker(engine);
    speaker.Say(QStringLiteral("The tram sound on the left, then on the right"));
    std::vector<int16_t> sound;
    for (int i = 0; i < 20000 && Peak(sound) == 0; ++i) {
      sound = backend.Pull(441);
      if (Peak(sound) == 0) std::this_thread::sleep_for(1ms);
    }
    ASSERT_GT(Peak(sound), 0);
  }
  EXPECT_EQ(Peak(backend.Pull(44100)), 0);
}

}  // namespace
}  // namespace earsight
