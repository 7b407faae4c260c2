// Sound files of other rates and layouts decoded to 44100 Hz stereo: the tone
// keeps its pitch, its length and its phase; 44100 Hz files pass unchanged.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "core/Errors.h"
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

// The tram sound's file as users have met it: each case writes a real
// "Tramvai.mp3" and expects either its decoded length or a message that names
// the file and says why.
struct TramFileCase {
  const char* name;
  std::function<void(const QString& path)> write;
  int64_t decodedFrames;  // 0: refused
  const char* message;    // the refusal after "Cannot decode "PATH": ", or a part of it
};

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray BundledMp3(qsizetype length) {
  QFile file(QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/Tramvai.mp3"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.read(length);
}

QByteArray RandomBytes(int count) {
  std::mt19937 random(11);
  QByteArray bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

void WriteSilence(const QString& path, int rate, int channels, int64_t frames) {
  WriteWav(path, rate, channels, std::vector<int16_t>(static_cast<size_t>(frames * channels), 0));
}

class TramFile : public ::testing::TestWithParam<TramFileCase> {};

TEST_P(TramFile, DecodesOrSaysWhyNot) {
  const TramFileCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Tramvai.mp3"));
  c.write(path);
  if (c.decodedFrames > 0) {
    EXPECT_EQ(DecodeSoundFile(path).Frames(), c.decodedFrames);
    return;
  }
  try {
    DecodeSoundFile(path);
    ADD_FAILURE() << "decoded";
  } catch (const AppError& e) {
    const QString message = e.Message();
    if (!QFile::exists(path)) {
      EXPECT_EQ(message, QStringLiteral("Cannot open \"%1\": %2").arg(path, QLatin1String(c.message)));
      return;
    }
    // The file is there: whatever is wrong with it, it is not missing.
    const QString opening = QStringLiteral("Cannot decode \"%1\": ").arg(path);
    EXPECT_TRUE(message.startsWith(opening)) << message.toStdString();
    EXPECT_TRUE(message.mid(opening.size()).startsWith(QLatin1String(c.message))) << message.toStdString();
    EXPECT_FALSE(message.contains(QLatin1String("exist"))) << message.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, TramFile,
    ::testing::Values(
        TramFileCase{"Missing", [](const QString&) {}, 0, "System error : No such file or directory."},
        TramFileCase{"Empty", [](const QString& p) { WriteBytes(p, {}); }, 0, "the file is empty"},
        TramFileCase{"RandomBytes", [](const QString& p) { WriteBytes(p, RandomBytes(5000)); }, 0,
                     "its 5000 bytes hold no MP3 stream or other sound that libsndfile reads"},
        // Cut inside the first frames: no stream to find.
        TramFileCase{"CutAt1000Bytes", [](const QString& p) { WriteBytes(p, BundledMp3(1000)); }, 0,
                     "its 1000 bytes hold no MP3 stream or other sound that libsndfile reads"},
        // Its header still says six seconds; what is there is decoded, no more.
        TramFileCase{"CutAt1500Bytes", [](const QString& p) { WriteBytes(p, BundledMp3(1500)); }, 1199, nullptr},
        TramFileCase{"CutAt20000Bytes", [](const QString& p) { WriteBytes(p, BundledMp3(20000)); }, 66863, nullptr},
        TramFileCase{"Whole", [](const QString& p) { WriteBytes(p, BundledMp3(1 << 20)); }, 264600, nullptr},
        // 400 KB that would have been 83 minutes at 44100 Hz.
        TramFileCase{"WavAt20Hz", [](const QString& p) { WriteSilence(p, 20, 2, 100000); }, 0,
                     "its sample rate of 20 Hz is outside 1000 to 768000 Hz"},
        TramFileCase{"LongerThanTheCap", [](const QString& p) { WriteSilence(p, 1000, 1, 21000); }, 0,
                     "it lasts 21 s, longer than the 20 s a sound may last"},
        TramFileCase{"HoursLong", [](const QString& p) { WriteSilence(p, 1000, 1, 5000000); }, 0,
                     "it lasts 1 h 23 min 20 s, longer than the 20 s a sound may last"},
        // A recording of a minute: seconds of resampling at every start.
        TramFileCase{"AMinuteAt48000Hz", [](const QString& p) { WriteSilence(p, 48000, 2, 60 * 48000); }, 0,
                     "it lasts 1 min, longer than the 20 s a sound may last"},
        // Short, but resampling costs by the frames read: a high rate leaves fewer seconds.
        TramFileCase{"ManyFramesAtAHighRate", [](const QString& p) { WriteSilence(p, 192000, 1, 6 * 192000); }, 0,
                     "at 192000 Hz it lasts 6 s, longer than the 5 s a sound of that rate may last"},
        TramFileCase{"TwentySecondsAt48000Hz", [](const QString& p) { WriteSilence(p, 48000, 2, 20 * 48000); },
                     20 * 44100, nullptr},
        // 1.25 s: 55125 frames at 44100 Hz, less the one libsamplerate holds back at this ratio.
        TramFileCase{"TheMostFramesAtTheHighestRate",
                     [](const QString& p) { WriteSilence(p, 768000, 1, 20 * 48000); }, 55124, nullptr},
        // 500 x 44.1 frames, and the one more that libsamplerate gives at this ratio.
        TramFileCase{"ShortWavAtTheLowestRate", [](const QString& p) { WriteSilence(p, 1000, 2, 500); }, 22051,
                     nullptr},
        TramFileCase{"ShortWav", [](const QString& p) { WriteSilence(p, 44100, 2, 4410); }, 4410, nullptr}),
    [](const ::testing::TestParamInfo<TramFileCase>& info) { return std::string(info.param.name); });

// A sound through a pipe tells no length (an AU stream of unknown size here):
// the decoding counts, and stops at a cap rather than holding or resampling
// all there is.
TEST(DecodedSound, AStreamOfUnknownLengthIsCappedWhileItIsDecoded) {
  const struct {
    uint32_t rate;
    int64_t frames;
    int64_t maxFrames;      // at 44100 Hz
    int64_t decodedFrames;  // 0: refused
    const char* message;    // the refusal after "Cannot decode "PATH": "
  } cases[] = {
      {44100, 22050, 44100, 22050, nullptr},
      {44100, 88200, 44100, 0, "it lasts more than the 1 s a sound may last"},
      // Far shorter than 20 s once resampled, but over a million frames to resample.
      {768000, 1000000, 20 * 44100, 0, "at 768000 Hz it lasts more than the 1.2 s a sound of that rate may last"},
  };
  for (const auto& c : cases) {
    QTemporaryDir dir;
    QByteArray au(".snd");
    for (const uint32_t field : {24u, 0xFFFFFFFFu, 3u, c.rate, 1u})  // offset, size unknown, 16-bit, rate, mono
      for (int shift = 24; shift >= 0; shift -= 8) au.append(static_cast<char>((field >> shift) & 0xFF));
    au.append(QByteArray(static_cast<qsizetype>(c.frames) * 2, '\0'));
    const QString source = dir.filePath(QStringLiteral("stream.au"));
    WriteBytes(source, au);
    const QString pipe = dir.filePath(QStringLiteral("Tramvai.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QProcess writer;  // ends by SIGPIPE when the decoding stops reading early
    writer.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$0\" > \"$1\""), source, pipe});
    ASSERT_TRUE(writer.waitForStarted());
    try {
      EXPECT_EQ(DecodeSoundFile(pipe, c.maxFrames).Frames(), c.decodedFrames) << c.rate << " " << c.frames;
    } catch (const AppError& e) {
      EXPECT_EQ(c.decodedFrames, 0) << e.what();
      EXPECT_EQ(e.Message(), QStringLiteral("Cannot decode \"%1\": %2").arg(pipe, QLatin1String(c.message)));
    }
    EXPECT_TRUE(writer.waitForFinished(30000));
  }
}

}  // namespace
}  // namespace earsight
