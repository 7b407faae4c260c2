// The wave-out contract kept by the test fake and by the engine's voice on the
// paced clock, which writes what it plays to a WAV file (run --audio-out, tone).
// The sound server's instance runs with the sound tests.
#include <QTemporaryDir>

#include "audio/PacedClockBackend.h"
#include "audio/WavWriter.h"
#include "audio/WaveOutContract.h"
#include "support/FakeWaveOutDevice.h"
#include "support/WavFile.h"

namespace earsight::testing {
namespace {

// Blocks complete only when the test completes them.
struct FakeDevice {
  static constexpr char kName[] = "Fake";
  bool Ready(QString*) { return true; }
  WaveOutDevice& Device() { return device; }
  void Hold() {}
  void Go() {}
  bool PlayQueued() {
    while (device.CompleteOldest()) {
    }
    return device.Queued() == 0;
  }
  void PlayOn() { EXPECT_FALSE(device.CompleteOldest()) << "nothing left to complete"; }
  std::vector<int16_t> Heard() {
    std::vector<int16_t> heard;
    for (const size_t index : device.Completed()) {
      const std::vector<int16_t> block = device.Block(index);
      heard.insert(heard.end(), block.begin(), block.end());
    }
    return heard;
  }

  FakeWaveOutDevice device;
};

// Where the paced clock's sound goes: a WAV file.
struct PacedClockOutput {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("heard.wav"));
  WavWriter writer;
  PacedClockBackend clock{&writer};
};

// Blocks complete as the clock mixes them into the file.
struct PacedClockVoice : PacedClockOutput, EngineVoice {
  static constexpr char kName[] = "PacedClockVoice";
  PacedClockVoice() : EngineVoice(clock) { writer.Open(path); }
  bool Ready(QString* why) {
    *why = writer.Error();
    return writer.IsOpen();
  }
  std::vector<int16_t> Heard() {
    engine.Stop();
    writer.Close();
    EXPECT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();
    const WavFile wav = ReadWav(path);
    EXPECT_TRUE(wav.ok);
    return SoundOnly(wav.samples);
  }
};

using Devices = ::testing::Types<FakeDevice, PacedClockVoice>;
INSTANTIATE_TYPED_TEST_SUITE_P(Devices, WaveOutContract, Devices, SubjectName);

}  // namespace
}  // namespace earsight::testing
