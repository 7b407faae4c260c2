// Continuous playback through the engine with real threads: the playback worker
// makes blocks, an audio thread renders them, the user-interface thread drives
// both. Whatever the machine's load, the stream that comes out is unbroken.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/GeneratorVoice.h"
#include "generator/GeneratorPanel.h"
#include "generator/Playback.h"
#include "generator/Synthesis.h"
#include "support/EventLoop.h"
#include "support/Fakes.h"

namespace earsight {
namespace {

// An audio thread that renders in uneven pieces, taking only what the voices
// have ready, as the sound server's feeder does while a stream plays.
class RenderThread {
 public:
  RenderThread(AudioEngine& engine, size_t frames) : engine_(engine), wanted_(frames) {
    heard_.reserve(2 * frames);
    thread_ = std::thread([this] { Run(); });
  }
  ~RenderThread() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  bool Done() const { return done_.load(); }
  const std::vector<int16_t>& Heard() const { return heard_; }

 private:
  void Run() {
    std::minstd_rand random(7);
    std::vector<int16_t> out(2 * 700);
    while (heard_.size() < 2 * wanted_) {
      const int n = engine_.Render(out.data(), 1 + static_cast<int>(random() % 700), 0);
      heard_.insert(heard_.end(), out.begin(), out.begin() + 2 * n);
      if (n == 0) std::this_thread::yield();
    }
    heard_.resize(2 * wanted_);
    done_.store(true);
  }

  AudioEngine& engine_;
  size_t wanted_;
  std::vector<int16_t> heard_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST(StreamThreads, ContinuousPlaybackComesOutUnbrokenAtEveryMultiplier) {
  for (const int multiplier : {1, 4}) {
    testing::ManualAudioBackend backend;
    AudioEngine engine(backend, nullptr);
    GeneratorVoice voice(engine);
    GeneratorParameters parameters;
    GeneratorPanel panel(parameters);
    testing::RecordingMessages messages;
    Playback playback(panel, voice, messages);
    panel.rgL.SetItemIndex(kSine);
    panel.seLfreq.SetValue(1000);
    panel.se1LLev.SetValue(20000);
    panel.se1RLev.SetValue(12000);
    panel.rgR.SetItemIndex(kSquare);
    panel.seRfreq.SetValue(300);
    panel.se2LLev.SetValue(3000);
    panel.se2RLev.SetValue(5000);
    panel.DDSpinEdit1.SetValue(multiplier);
    panel.ComboBox1.SetItemIndex(1);  // continuous

    const int blockFrames = multiplier * 256;
    const size_t frames = 40 * static_cast<size_t>(blockFrames);
    playback.btnPlayClick();
    ASSERT_TRUE(playback.HasWorker());
    // The stream begins with its first block; what a device plays before that is silence.
    ASSERT_TRUE(testing::SpinUntil([&] { return voice.Queued() > 0; }, 5000));
    RenderThread audio(engine, frames);
    // Meanwhile the user-interface thread asks what it would ask during a sweep.
    while (!audio.Done()) {
      voice.DropWaitingPulses();
      EXPECT_LE(voice.Queued(), GeneratorVoice::kSlots);
      testing::Spin(1);
    }
    audio.Join();
    playback.btnPlayClick();  // Stop
    playback.FormClose();
    EXPECT_TRUE(messages.messages.isEmpty());

    // The blocks continuous playback makes from time 0, with the clocks carried.
    std::vector<int16_t> expected, stereo(2 * static_cast<size_t>(blockFrames));
    std::vector<int16_t> left(static_cast<size_t>(blockFrames) + 1), right(left.size());
    double leftClock = 0, rightClock = 0;
    while (expected.size() < 2 * frames) {
      SynthesizeStereoBlock(parameters, stereo.data(), left.data(), right.data(), 2 * blockFrames, leftClock,
                            rightClock);
      expected.insert(expected.end(), stereo.begin(), stereo.end());
    }
    const std::vector<int16_t>& heard = audio.Heard();
    ASSERT_EQ(heard.size(), expected.size());
    size_t firstDifference = 0;
    while (firstDifference < heard.size() && heard[firstDifference] == expected[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, heard.size())
        << "multiplier " << multiplier << ": the stream breaks at frame " << firstDifference / 2 << " (block "
        << firstDifference / 2 / blockFrames << ")";
  }
}

}  // namespace
}  // namespace earsight
