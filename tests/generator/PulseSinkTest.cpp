// Playback through a real sound server, recorded from the monitor of its
// default sink. Run under scripts/with-pulseaudio.sh (a private server with a
// null sink) or on a machine whose sound server plays nothing else meanwhile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/GeneratorVoice.h"
#include "audio/SoundServerBackend.h"
#include "generator/GeneratorPanel.h"
#include "generator/Playback.h"
#include "generator/Synthesis.h"
#include "support/EventLoop.h"
#include "support/MonitorRecorder.h"
#include "support/Fakes.h"

namespace earsight {
namespace {

using testing::FirstSoundFrame;
using testing::LastSoundFrame;
using testing::MonitorRecorder;
using testing::Spin;

class PulseSink : public ::testing::Test {
 protected:
  void SetUp() override {
    QString why;
    if (!MonitorRecorder::ServerReachable(&why)) GTEST_SKIP() << why.toStdString();
    QString error;
    ASSERT_TRUE(recorder.Start(&error)) << error.toStdString();
  }

  // Both songs as given; the mode selector at "Pulse" (0) or "Continuous" (1).
  void SetSongs(int shape1, int freq1, int left1, int right1, int shape2, int freq2, int left2, int right2,
                int multiplier, int mode) {
    panel.rgL.SetItemIndex(shape1);
    panel.seLfreq.SetValue(freq1);
    panel.se1LLev.SetValue(left1);
    panel.se1RLev.SetValue(right1);
    panel.rgR.SetItemIndex(shape2);
    panel.seRfreq.SetValue(freq2);
    panel.se2LLev.SetValue(left2);
    panel.se2RLev.SetValue(right2);
    panel.DDSpinEdit1.SetValue(multiplier);
    panel.ComboBox1.SetItemIndex(mode);
  }

  // Stops the recording; a failing test leaves it behind.
  std::vector<int16_t> StopRecording() {
    std::vector<int16_t> recorded = recorder.Stop();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = QStringLiteral("%1.%2").arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()))
                .replace(QLatin1Char('/'), QLatin1Char('_'));
    recording_ = recorded;
    return recorded;
  }
  void TearDown() override {
    if (HasFailure() && !recording_.empty()) testing::KeepRecording(recording_, name_);
  }

  MonitorRecorder recorder;
  QString name_;
  std::vector<int16_t> recording_;
  GeneratorParameters parameters;
  GeneratorPanel panel{parameters};
  WaveVolume volume;  // full scale: the samples arrive as synthesized
  SoundServerBackend backend;
  AudioEngine engine{backend, &volume};
  GeneratorVoice device{engine};
  testing::RecordingMessages messages;
  Playback playback{panel, device, messages};
};

// The ideal 1000 Hz sine of the first song alone (the second silent), as the
// mean of the two songs: level / 2 × sin(2π 1000 n / 44100), within one step.
int16_t IdealHalfSine(int level, int64_t n) {
  const long double t = static_cast<long double>(n) / 44100.0L;
  return static_cast<int16_t>(std::nearbyint(level * std::sin(2.0L * 3.14159265358979323846L * 1000.0L * t) / 2.0L));
}

// A pulse of two squares at full scale and under a volume word: one block,
// followed by silence, each channel the mean of two squares at that channel's
// levels, scaled by that channel's level in the word.
struct VolumeCase {
  const char* name;
  uint32_t word;
  int16_t firstLeft, firstRight;  // the pulse's first frame
  int leftMagnitudes[2], rightMagnitudes[2];
  bool asSynthesized;  // full scale: sample for sample what synthesis made
};

class PulseUnderVolume : public PulseSink, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(PulseUnderVolume, ArrivesWholeWithEachChannelScaled) {
  const VolumeCase& c = GetParam();
  volume.SetWord(c.word);
  SetSongs(kSquare, 400, 12000, 4000, kSquare, 100, 6000, 16000, 4, 0);
  playback.btnPlayClick();
  Spin(400);
  const std::vector<int16_t> recorded = StopRecording();
  EXPECT_TRUE(messages.messages.isEmpty());

  const int64_t start = FirstSoundFrame(recorded);
  ASSERT_GE(start, 0) << "nothing was heard";
  ASSERT_GE(static_cast<int64_t>(recorded.size()), 2 * (start + 1024));
  EXPECT_EQ(recorded[2 * start], c.firstLeft);
  EXPECT_EQ(recorded[2 * start + 1], c.firstRight);
  for (int64_t f = 0; f < 1024; ++f) {
    const int l = std::abs(recorded[2 * (start + f)]), r = std::abs(recorded[2 * (start + f) + 1]);
    ASSERT_TRUE(l == c.leftMagnitudes[0] || l == c.leftMagnitudes[1]) << l << " at frame " << f;
    ASSERT_TRUE(r == c.rightMagnitudes[0] || r == c.rightMagnitudes[1]) << r << " at frame " << f;
  }
  if (c.asSynthesized) {
    std::vector<int16_t> expected(2048), left(1025), right(1025);
    double leftClock = 0, rightClock = 0;
    SynthesizeStereoBlock(parameters, expected.data(), left.data(), right.data(), 2048, leftClock, rightClock);
    for (int64_t f = 0; f < 1024; ++f) {
      ASSERT_EQ(recorded[2 * (start + f)], expected[2 * f]) << "left, frame " << f;
      ASSERT_EQ(recorded[2 * (start + f) + 1], expected[2 * f + 1]) << "right, frame " << f;
    }
  }
  EXPECT_EQ(LastSoundFrame(recorded), start + 1023) << "the pulse is one block, followed by silence";
}

INSTANTIATE_TEST_SUITE_P(
    Words, PulseUnderVolume,
    ::testing::Values(
        // Left 9000 or 3000, right 10000 or 6000.
        VolumeCase{"FullScale", 0xFFFFFFFFu, 9000, 10000, {9000, 3000}, {10000, 6000}, true},
        // Left at half, right at a quarter: left 9000 or 3000 times 0x8000 / 0xFFFF,
        // right 10000 or 6000 times 0x4000 / 0xFFFF.
        VolumeCase{"LeftHalfRightQuarter", 0x40008000u, 4500, 2500, {4500, 1500}, {2500, 1500}, false}),
    [](const auto& info) { return std::string(info.param.name); });

class ContinuousSine : public PulseSink, public ::testing::WithParamInterface<int> {};

// At multiplier 1 the worker has 5.8 ms per block, which a loaded machine may
// miss: the server then plays silence and goes on where the stream left off.
// Such gaps are counted by bench/sound-timing.sh; what is heard between them
// must still be the sine without repeat or loss.
TEST_P(ContinuousSine, HasNoGapRepeatOrLossAtAnyBlockJoin) {
  const int multiplier = GetParam();
  const bool gapsAreMeasuredByTheBench = multiplier == 1;
  const int64_t m = multiplier * 256;
  SetSongs(kSine, 1000, 20000, 12000, kSilence, 100, 0, 0, multiplier, 1);
  playback.btnPlayClick();
  ASSERT_EQ(panel.btnPlay.Caption(), QStringLiteral("Stop"));
  Spin(2400);
  playback.btnPlayClick();
  Spin(static_cast<int>(2 * m * 1000 / 44100) + 300);
  const std::vector<int16_t> recorded = StopRecording();

  // The stream starts at t = 0, where the sine is 0: the first sound is frame 1.
  const int64_t origin = FirstSoundFrame(recorded) - 1;
  ASSERT_GE(origin, 0) << "nothing was heard";
  const int64_t end = LastSoundFrame(recorded) + 1;
  const auto silent = [&](int64_t f) { return recorded[2 * f] == 0 && recorded[2 * f + 1] == 0; };
  const auto ideal = [&](int64_t f, int64_t n) {
    return std::abs(recorded[2 * f] - IdealHalfSine(20000, n)) <= 1 &&
           std::abs(recorded[2 * f + 1] - IdealHalfSine(12000, n)) <= 1;
  };
  int64_t played = 0, mismatches = 0, gaps = 0, gapFrames = 0;
  for (int64_t f = origin; f < end;) {
    int64_t silence = 0;
    while (f + silence < end && silent(f + silence)) ++silence;
    // The sine's own zero sample is no gap (the next sound carries on after it).
    if (silence > 1 && ideal(f, played) && f + silence < end && ideal(f + silence, played + 1)) {
      played += 1;
      f += 1;
      silence -= 1;
    }
    if (silence > 1) {
      gaps += 1;
      gapFrames += silence;
      f += silence;
      continue;
    }
    if (!ideal(f, played) && ++mismatches <= 5)
      ADD_FAILURE() << "frame " << played << " (block " << played / m << ", offset " << played % m
                    << "): " << recorded[2 * f] << "/" << recorded[2 * f + 1] << " instead of "
                    << IdealHalfSine(20000, played) << "/" << IdealHalfSine(12000, played);
    played += 1;
    f += 1;
  }
  EXPECT_EQ(mismatches, 0);
  ASSERT_GE(played, 2 * 44100) << "less than two seconds were heard";
  RecordProperty("gaps", static_cast<int>(gaps));
  RecordProperty("gap_frames", static_cast<int>(gapFrames));
  if (!gapsAreMeasuredByTheBench) EXPECT_EQ(gaps, 0) << gapFrames << " frames of silence";
  // Playback ends at a block join (the sine's zero crossings may fall just before it).
  const int64_t blocks = (played + m - 1) / m;
  EXPECT_LE(blocks * m - played, 2) << "the sound ended inside a block";
}

INSTANTIATE_TEST_SUITE_P(Multipliers, ContinuousSine, ::testing::Values(1, 4, 32));

// What the sound server may hold beyond the voice's queue (the buffer filled
// while a stream plays), plus the recorder's own latency and the click.
constexpr int64_t kServerAndRecorderFrames =
    44100 * (SoundServerBackend::kDefaultTiming.bufferMs + 40) / 1000;

// How soon after the stop the sound ends is measured by bench/sound-timing.sh.
TEST_F(PulseSink, StopLetsTheQueuedBlocksEndWholeAndShowsPlayAtOnce) {
  const int64_t m = 8 * 256;
  SetSongs(kSine, 1000, 20000, 20000, kSilence, 100, 0, 0, 8, 1);
  playback.btnPlayClick();
  Spin(600);
  const int64_t stopFrame = recorder.FramesSoFar();
  playback.btnPlayClick();
  EXPECT_EQ(panel.btnPlay.Caption(), QStringLiteral("Play")) << "at once";
  Spin(800);
  const std::vector<int16_t> recorded = StopRecording();
  const int64_t origin = FirstSoundFrame(recorded) - 1;
  const int64_t last = LastSoundFrame(recorded);
  ASSERT_GE(origin, 0) << "nothing was heard";
  ASSERT_LT(origin, stopFrame) << "the sound started before the stop";
  // The block playing at the stop and the one queued behind it play to their ends.
  EXPECT_GE(last + 1 - stopFrame, m) << "the queued block was cut";
  RecordProperty("stop_to_silence_frames", static_cast<int>(last + 1 - stopFrame));
  RecordProperty("stop_goal_frames", static_cast<int>(2 * m + kServerAndRecorderFrames));
  const int64_t played = last + 1 - origin;
  const int64_t blocks = (played + m - 1) / m;
  EXPECT_LE(blocks * m - played, 2) << "the sound ended inside a block";
}

TEST_F(PulseSink, LevelChangedDuringPlaybackIsHeardFromABlockJoinOn) {
  const int64_t m = 8 * 256;
  SetSongs(kSine, 1000, 20000, 12000, kSilence, 100, 0, 0, 8, 1);
  playback.btnPlayClick();
  Spin(500);
  const int64_t changeFrame = recorder.FramesSoFar();
  panel.se1LLev.SetValue(8000);
  Spin(500);
  playback.btnPlayClick();
  Spin(400);
  const std::vector<int16_t> recorded = StopRecording();
  const int64_t origin = FirstSoundFrame(recorded) - 1;
  ASSERT_GE(origin, 0) << "nothing was heard";
  const int64_t blocks = (LastSoundFrame(recorded) + 1 - origin) / m;
  ASSERT_GE(blocks, 15);
  // Each block is heard whole at the old or at the new level, never mixed.
  std::vector<char> level;  // 'o' old, 'n' new, '?' neither
  for (int64_t b = 0; b < blocks; ++b) {
    bool old = true, now = true;
    for (int64_t i = 0; i < m; ++i) {
      const int64_t n = b * m + i;
      const int16_t l = recorded[2 * (origin + n)], r = recorded[2 * (origin + n) + 1];
      if (std::abs(r - IdealHalfSine(12000, n)) > 1) old = now = false;
      if (std::abs(l - IdealHalfSine(20000, n)) > 1) old = false;
      if (std::abs(l - IdealHalfSine(8000, n)) > 1) now = false;
    }
    level.push_back(old ? 'o' : now ? 'n' : '?');
  }
  const std::string sequence(level.begin(), level.end());
  const size_t firstNew = sequence.find('n');
  ASSERT_NE(firstNew, std::string::npos) << sequence;
  EXPECT_EQ(sequence, std::string(firstNew, 'o') + std::string(blocks - firstNew, 'n'));
  EXPECT_GE(origin + static_cast<int64_t>(firstNew) * m, changeFrame) << "the new level was heard before the change";
  // How far behind the change the new level is heard (goal: the two queued
  // blocks) is measured by bench/sound-timing.sh.
  RecordProperty("change_to_new_level_frames", static_cast<int>(origin + static_cast<int64_t>(firstNew) * m - changeFrame));
  RecordProperty("change_goal_frames", static_cast<int>(2 * m + kServerAndRecorderFrames));
}

}  // namespace
}  // namespace earsight
