// Every voice at once on real threads: a paced clock renders the tram sound and
// the generator's pulses into a WAV writer while the user-interface thread
// opens, plays, pauses and rewinds the tram sound, moves the balance and starts
// sweeps. Run under ThreadSanitizer, this is where a race between them shows.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/GeneratorVoice.h"
#include "audio/PacedClockBackend.h"
#include "audio/WavWriter.h"
#include "cue/TramPlayer.h"
#include "support/CountingBlock.h"
#include "support/WavFile.h"

namespace earsight {
namespace {

using namespace std::chrono_literals;

TEST(VoiceThreads, TramSoundAndPulsesPlayTogetherWhileTheyAreControlled) {
  QTemporaryDir dir;
  {  // a tram sound of one constant frame, half a second long
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(dir.filePath(QStringLiteral("tram.wav"))).constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    const std::vector<int16_t> frames(2 * 22050, 1000);
    sf_writef_short(file, frames.data(), 22050);
    sf_close(file);
  }
  const QString out = dir.filePath(QStringLiteral("out.wav"));
  WavWriter writer;
  ASSERT_TRUE(writer.Open(out));
  PacedClockBackend clock(&writer);
  WaveVolume volume;
  AudioEngine engine(clock, &volume);
  GeneratorVoice generator(engine);
  TramPlayer tram(engine, {dir.path()});
  tram.SetFileName(QStringLiteral("tram.wav"));
  DoneEvent done;
  ASSERT_TRUE(generator.Open(1024, done));

  for (int round = 0; round < 20; ++round) {
    tram.Open();  // a new decoding replaces the one the audio thread may be playing
    tram.Play();
    for (int k = 0; k < 7; ++k) generator.WritePulse(testing::Counting(256, 2000 + k).data());
    volume.SetWord(round % 2 ? 0x8000FFFFu : 0xFFFF8000u);
    std::this_thread::sleep_for(5ms);
    generator.DropWaitingPulses();
    tram.Pause();
    std::this_thread::sleep_for(2ms);
    tram.Back();
    tram.Play();
    std::this_thread::sleep_for(3ms);
  }
  tram.Stop();
  generator.Reset();
  generator.Close();
  clock.Stop();
  writer.Close();
  EXPECT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();

  const testing::WavFile wav = testing::ReadWav(out);
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(static_cast<int64_t>(wav.samples.size()), 2 * clock.FramesRendered());
  // The tram sound was heard at both balances, alone and under the pulses.
  EXPECT_NE(std::find(wav.samples.begin(), wav.samples.end(), int16_t{1000}), wav.samples.end());
  EXPECT_NE(std::find(wav.samples.begin(), wav.samples.end(), int16_t{1000 * 0x8000 / 0xFFFF}), wav.samples.end());
  EXPECT_TRUE(std::any_of(wav.samples.begin(), wav.samples.end(), [](int16_t s) { return s > 1000; }))
      << "pulses mixed over the tram sound";
}

}  // namespace
}  // namespace earsight
