// Sound files of other rates and layouts decoded to 44100 Hz stereo: the tone
// keeps its pitch, its length and its phase; 44100 Hz files pass unchanged.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <numbers>
#include <vector>

#include "cue/DecodedSound.h"

namespace earsight {
namespace {

void WriteWav(const QString& path, int rate, int channels, const std::vector<int16_t>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels),
            static_cast<sf_count_t>(samples.size()) / channels);
  sf_close(file);
}

// A sine of the given amplitude at frame i of a stream of `rate` frames a second.
double Sine(double amplitude, double hertz, int64_t i, int rate) {
  return amplitude * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / rate);
}

struct ResampleCase {
  const char* name;
  int rate;
  int channels;
  double hertz;
  int64_t frames;  // of the file
  int64_t decodedFrames;
};

class DecodedSoundResampling : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(DecodedSoundResampling, ASineKeepsItsFrequencyLengthAndPhase) {
  const ResampleCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tone.wav"));
  constexpr double kAmplitude = 16000;
  std::vector<int16_t> samples;
  for (int64_t i = 0; i < c.frames; ++i) {
    const double v = Sine(kAmplitude, c.hertz, i, c.rate);
    samples.push_back(static_cast<int16_t>(std::lrint(v)));
    if (c.channels == 2) samples.push_back(static_cast<int16_t>(std::lrint(-v / 2)));  // a second voice
  }
  WriteWav(path, c.rate, c.channels, samples);

  const DecodedSound sound = DecodeSoundFile(path);
  EXPECT_EQ(sound.Frames(), c.decodedFrames);
  // The filter's start and end see silence beyond the file; the rest is the same sine at 44100 Hz.
  const int64_t edge = 200;
  double worst = 0;
  for (int64_t i = edge; i < sound.Frames() - edge; ++i) {
    const double expected = Sine(kAmplitude, c.hertz, i, 44100);
    const double left = sound.samples[static_cast<size_t>(2 * i)];
    const double right = sound.samples[static_cast<size_t>(2 * i + 1)];
    worst = std::max(worst, std::abs(left - expected));
    worst = std::max(worst, std::abs(right - (c.channels == 2 ? -expected / 2 : expected)));
  }
  // Linear interpolation misses by tens of steps at these frequencies.
  EXPECT_LT(worst, 4.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, DecodedSoundResampling,
    ::testing::Values(ResampleCase{"mono22050", 22050, 1, 1000, 22050, 44100},
                      ResampleCase{"mono22050high", 22050, 1, 7000, 11025, 22050},
                      ResampleCase{"stereo48000", 48000, 2, 3000, 48000, 44100},
                      ResampleCase{"stereo48000high", 48000, 2, 15000, 24000, 22050}),
    [](const ::testing::TestParamInfo<ResampleCase>& info) { return std::string(info.param.name); });

TEST(DecodedSound, At44100HzEverySampleIsKeptBitForBit) {
  QTemporaryDir dir;
  // Full scale at both ends, the smallest steps, and a sweep through the rest.
  std::vector<int16_t> stereo = {-32768, 32767, 32767, -32768, 1, -1, 0, 0};
  for (int i = 0; i < 4000; ++i) stereo.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
  const QString stereoPath = dir.filePath(QStringLiteral("stereo.wav"));
  WriteWav(stereoPath, 44100, 2, stereo);
  EXPECT_EQ(DecodeSoundFile(stereoPath).samples, stereo);

  const std::vector<int16_t> mono = {-32768, 32767, -1, 1, 12345, -23456};
  const QString monoPath = dir.filePath(QStringLiteral("mono.wav"));
  WriteWav(monoPath, 44100, 1, mono);
  EXPECT_EQ(DecodeSoundFile(monoPath).samples,
            (std::vector<int16_t>{-32768, -32768, 32767, 32767, -1, -1, 1, 1, 12345, 12345, -23456, -23456}));
}

}  // namespace
}  // namespace earsight
