// The wave-out contract kept by the engine's voice at the sound server, heard
// from the monitor of its default sink. Run under scripts/with-pulseaudio.sh.
#include "audio/SoundServerBackend.h"
#include "audio/WaveOutContract.h"
#include "support/MonitorRecorder.h"

namespace earsight::testing {
namespace {

// The server, and what its default sink plays.
struct SoundServerOutput {
  MonitorRecorder recorder;
  SoundServerBackend backend;
};

// Blocks complete as the audio thread mixes them into the server's buffer.
struct SoundServerVoice : SoundServerOutput, EngineVoice {
  static constexpr char kName[] = "SoundServerVoice";
  SoundServerVoice() : EngineVoice(backend) {}
  bool Ready(QString* why) { return MonitorRecorder::ServerReachable(why) && recorder.Start(why); }
  // A mixed block is heard once the server has played its buffer: a second of
  // the monitor's own clock is far more than it holds.
  std::vector<int16_t> Heard() {
    const int64_t from = recorder.FramesSoFar();
    EXPECT_TRUE(SpinUntil([&] { return recorder.FramesSoFar() >= from + 44100; }, kContractLimitMs));
    return SoundOnly(recorder.Stop());
  }
};

using Devices = ::testing::Types<SoundServerVoice>;
INSTANTIATE_TYPED_TEST_SUITE_P(Devices, WaveOutContract, Devices, SubjectName);

}  // namespace
}  // namespace earsight::testing
