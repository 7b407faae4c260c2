// The tram sound's player against the audio thread that renders it: the output
// started and stopped under it, the player destroyed while it plays, and a new
// sound opened (which closes the old one) while a render may hold the old one.
// Run under ThreadSanitizer, this is where a race between them shows; the
// rendered frames show a sound read after it was freed or half replaced.
#include <gtest/gtest.h>


#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/PacedClockBackend.h"
#include "audio/WavWriter.h"
#include "cue/TramPlayer.h"
#include "support/WavFile.h"

namespace earsight {
namespace {

using namespace std::chrono_literals;

// A sound of one stereo frame held for `frames`.
void WriteConstantSound(const QString& path, int frames, int16_t left, int16_t right) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) samples.insert(samples.end(), {left, right});
  ASSERT_TRUE(testing::WriteWav(path, samples));
}

// Waits, without a time limit that a busy machine could reach, for the audio
// thread to do something; a test that never sees it is ended by CTest's timeout.
template <typename Condition>
void AwaitAudioThread(Condition condition) {
  while (!condition()) std::this_thread::sleep_for(1ms);
}

void AwaitPeriods(const PacedClockBackend& clock, int periods) {
  const int64_t rendered = clock.FramesRendered();
  AwaitAudioThread([&] { return clock.FramesRendered() >= rendered + periods * PacedClockBackend::kPeriodFrames; });
}

TEST(TramOutputThreads, StartStopAndDestructionWhileTheSoundPlays) {
  QTemporaryDir dir;
  WriteConstantSound(dir.filePath(QStringLiteral("tram.wav")), 44100, 1000, -2000);
  const QString out = dir.filePath(QStringLiteral("out.wav"));
  WavWriter writer;
  ASSERT_TRUE(writer.Open(out));
  PacedClockBackend clock(&writer);
  const WaveVolume volume(0xFFFFFFFFu);
  AudioEngine engine(clock, &volume);

  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    auto tram = std::make_unique<TramPlayer>(engine, QStringList{dir.path()});
    tram->SetFileName(QStringLiteral("tram.wav"));
    tram->Open();  // starts the output when it is stopped
    ASSERT_TRUE(engine.Running());
    tram->Play();
    AwaitAudioThread([&] { return tram->Position() > 0; });
    if (round % 3 == 1) {
      // The output stops under a playing sound: nothing renders it further.
      engine.Stop();
      const int64_t stoppedAt = tram->Position();
      std::this_thread::sleep_for(20ms);
      EXPECT_EQ(tram->Position(), stoppedAt);
      EXPECT_TRUE(tram->IsPlaying());
    } else if (round % 3 == 2) {
      // A render that began before Stop may still finish; no later one plays.
      tram->Stop();
      AwaitPeriods(clock, 2);
      const int64_t stoppedAt = tram->Position();
      AwaitPeriods(clock, 2);
      EXPECT_EQ(tram->Position(), stoppedAt);
    }
    tram.reset();  // round 0 and every third: destroyed while the audio thread plays it
  }
  AwaitPeriods(clock, 2);  // the engine renders on without any voice
  clock.Stop();
  writer.Close();
  ASSERT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();

  const testing::WavFile wav = testing::ReadWav(out);
  ASSERT_TRUE(wav.ok);
  int64_t sounding = 0, foreign = 0;
  for (size_t j = 0; j + 1 < wav.samples.size(); j += 2) {
    const int16_t left = wav.samples[j], right = wav.samples[j + 1];
    if (left == 1000 && right == -2000) ++sounding;
    else if (left != 0 || right != 0) ++foreign;
  }
  EXPECT_GT(sounding, 0);
  EXPECT_EQ(foreign, 0) << "every frame is the sound's or silence";
}

// An output whose thread renders back to back, without a clock's pauses, so
// that a render is under way at almost any moment the test opens a new sound.
class BusyRenderBackend : public AudioBackend {
 public:
  bool DeviceExists() override { return true; }
  bool Start(AudioEngine& engine) override {
    if (running_) return true;
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this, &engine] {
      int16_t period[2 * 64];
      while (!stop_.load()) {
        engine.Render(period, 64, 64);
        for (int f = 0; f < 64; ++f) Check(period[2 * f], period[2 * f + 1]);
        renders_.fetch_add(1);
      }
    });
    return true;
  }
  bool Running() const override { return running_; }
  void Stop() override {
    if (!running_) return;
    stop_ = true;
    thread_.join();
    running_ = false;
  }
  ~BusyRenderBackend() override { Stop(); }

  // The frames that may be heard; any other is counted as foreign.
  void Allow(std::vector<std::pair<int16_t, int16_t>> frames) { allowed_ = std::move(frames); }
  int64_t Renders() const { return renders_.load(); }
  int64_t Heard(size_t index) const { return heard_[index].load(); }
  int64_t Foreign() const { return foreign_.load(); }

 private:
  void Check(int16_t left, int16_t right) {
    if (left == 0 && right == 0) return;
    for (size_t k = 0; k < allowed_.size(); ++k) {
      if (allowed_[k] == std::pair{left, right}) {
        heard_[k].fetch_add(1);
        return;
      }
    }
    foreign_.fetch_add(1);
  }

  std::vector<std::pair<int16_t, int16_t>> allowed_;  // set before Start
  std::atomic<int64_t> heard_[2]{};
  std::atomic<int64_t> foreign_{0};
  std::atomic<int64_t> renders_{0};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool running_ = false;
};

TEST(TramOutputThreads, ANewSoundReplacesTheOneARenderMayHold) {
  QTemporaryDir dir;
  // Two sounds of different frames and lengths, so that a frame of one read
  // through the other's place, or from freed memory, shows.
  WriteConstantSound(dir.filePath(QStringLiteral("first.wav")), 3000, 1000, -2000);
  WriteConstantSound(dir.filePath(QStringLiteral("second.wav")), 700, -3000, 4000);
  BusyRenderBackend output;
  output.Allow({{1000, -2000}, {-3000, 4000}});
  const WaveVolume volume(0xFFFFFFFFu);
  AudioEngine engine(output, &volume);
  TramPlayer tram(engine, {dir.path()});

  for (int round = 0; round < 200; ++round) {
    tram.SetFileName(round % 2 == 0 ? QStringLiteral("first.wav") : QStringLiteral("second.wav"));
    tram.Open();  // closes the sound a render may be playing this moment
    ASSERT_EQ(tram.Position(), 0) << round;
    ASSERT_FALSE(tram.IsPlaying()) << round;
    tram.Play();
    const int64_t renders = output.Renders();
    AwaitAudioThread([&] { return output.Renders() > renders + 1; });
  }
  output.Stop();
  EXPECT_GT(output.Heard(0), 0);
  EXPECT_GT(output.Heard(1), 0);
  EXPECT_EQ(output.Foreign(), 0);
}

}  // namespace
}  // namespace earsight
