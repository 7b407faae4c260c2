#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <vector>

#include "cue/TramPlayer.h"
#include "cue/WaveVolumeAccess.h"
#include "core/Errors.h"
#include "support/Fakes.h"
#include "support/WavFile.h"

namespace earsight {
namespace {

// Writes a WAV file whose left channel holds 1000 and right channel -2000.
void WriteConstantWav(const QString& path, int frames, int rate = 44100, int channels = 2) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(1000);
    if (channels == 2) samples.push_back(-2000);
  }
  ASSERT_TRUE(testing::WriteWav(path, samples, rate, channels));
}

// The largest change from one frame to the next in either channel.
int LargestStep(const std::vector<int16_t>& samples) {
  int largest = 0;
  for (size_t i = 2; i < samples.size(); ++i) largest = std::max(largest, std::abs(samples[i] - samples[i - 2]));
  return largest;
}

class TramPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = QDir::currentPath();
    QDir::setCurrent(work.path());
  }
  void TearDown() override { QDir::setCurrent(previous); }

  QString previous;
  QTemporaryDir work;
  QTemporaryDir data;
  WaveVolume volume{0xFFFFFFFFu};
  testing::ManualAudioBackend output;
  AudioEngine engine{output, &volume};
  TramPlayer player{engine, {data.path()}};
};

TEST_F(TramPlayerTest, PlaysTheFileUnderTheVolumeWordAsItChanges) {
  WriteConstantWav(work.filePath(QStringLiteral("tram.wav")), 1000);
  player.SetFileName(QStringLiteral("tram.wav"));
  player.Open();
  EXPECT_EQ(output.Pull(2), (std::vector<int16_t>{0, 0, 0, 0}));  // open, not playing
  player.Play();
  EXPECT_EQ(output.Pull(2), (std::vector<int16_t>{1000, -2000, 1000, -2000}));
  SetWaveVolume(volume, 65535 / 4, 0);  // a new balance is heard from the next pull
  const std::vector<int16_t> after = output.Pull(1);
  EXPECT_EQ(after[0], 249);  // 1000 × 16383 / 65535 = 249.98, truncated
  EXPECT_EQ(after[1], 0);
}

TEST_F(TramPlayerTest, PlaysToTheEndThenRewindsOnTheNextPlay) {
  WriteConstantWav(work.filePath(QStringLiteral("tram.wav")), 3);
  player.SetFileName(QStringLiteral("tram.wav"));
  player.Open();
  player.Play();
  EXPECT_EQ(output.Pull(5), (std::vector<int16_t>{1000, -2000, 1000, -2000, 1000, -2000, 0, 0, 0, 0}));
  EXPECT_FALSE(player.IsPlaying());
  player.Play();
  EXPECT_EQ(output.Pull(1), (std::vector<int16_t>{1000, -2000}));
}

TEST_F(TramPlayerTest, PauseKeepsThePlaceBackReturnsToTheStartAndOpenRestarts) {
  WriteConstantWav(work.filePath(QStringLiteral("tram.wav")), 100);
  player.SetFileName(QStringLiteral("tram.wav"));
  player.Open();
  player.Play();
  output.Pull(30);
  player.Pause();
  output.Pull(10);
  EXPECT_EQ(player.Position(), 30);
  player.Stop();
  EXPECT_EQ(player.Position(), 30);
  player.Back();
  EXPECT_EQ(player.Position(), 0);
  player.Play();
  output.Pull(40);
  player.Open();  // reopening plays again from the start
  EXPECT_EQ(player.Position(), 0);
  EXPECT_FALSE(player.IsPlaying());
}

// A sound whose end does not meet its start (a tone cut off mid-period, and a
// level that steps between channels) loops for as long as it plays: never
// silent, and the seam changes no faster than the sound itself does.
TEST_F(TramPlayerTest, LoopingGoesRoundWithoutAGapOrAStepUntilStopped) {
  struct Case {
    int frames;
    double hertz;
  } cases[] = {{10007, 440.0}, {44100 + 333, 97.0}, {3000, 1234.5}, {4500, 50.0}};
  for (const Case& c : cases) {
    std::vector<int16_t> samples;
    for (int i = 0; i < c.frames; ++i) {
      const double phase = 2 * 3.14159265358979 * c.hertz * i / 44100.0;
      samples.push_back(static_cast<int16_t>(12000 * std::sin(phase) + 3000));
      samples.push_back(static_cast<int16_t>(-9000 * std::cos(phase)));
    }
    ASSERT_TRUE(testing::WriteWav(work.filePath(QStringLiteral("loop.wav")), samples));
    player.SetFileName(QStringLiteral("loop.wav"));
    player.Open();
    player.SetLooping(true);
    player.Play();
    std::vector<int16_t> heard;
    for (int pull = 0; pull < 40; ++pull) {
      const std::vector<int16_t> block = output.Pull(c.frames / 7);  // blocks that straddle the seam
      heard.insert(heard.end(), block.begin(), block.end());
    }
    EXPECT_TRUE(player.IsPlaying()) << c.frames;
    ASSERT_GT(heard.size(), 2 * samples.size() + 10) << "goes round at least twice";
    EXPECT_EQ(std::vector<int16_t>(heard.begin(), heard.begin() + 2000), std::vector<int16_t>(samples.begin(), samples.begin() + 2000))
        << "the first round starts as the file does";
    // The sound's own largest step, and what the fade adds to it: at most the
    // widest gap between the two moments it blends, spread over the join, and
    // a level for rounding.
    const int joinFrames = std::min<int>(TramPlayer::kLoopJoinFrames, c.frames / 2);
    EXPECT_LE(LargestStep(heard), LargestStep(samples) + 24000 / joinFrames + 1) << c.frames;
    constexpr size_t kWindow = 2 * 441;  // 10 ms
    for (size_t from = 0; from + kWindow <= heard.size(); from += kWindow) {
      double power = 0;
      for (size_t i = from; i < from + kWindow; i += 2) power += double(heard[i]) * heard[i];
      // The left channel's level (3000) holds it up where the join blends two opposite phases.
      EXPECT_GT(std::sqrt(power / (kWindow / 2)), 2000) << c.frames << " silent at frame " << from / 2;
    }
    player.Stop();
    EXPECT_EQ(output.Pull(3), (std::vector<int16_t>(6, 0)));
  }
}

TEST_F(TramPlayerTest, TheShortestSoundsLoopAndOpeningAgainPlaysOnce) {
  for (int frames : {1, 2, 3}) {
    WriteConstantWav(work.filePath(QStringLiteral("tiny.wav")), frames);
    player.SetFileName(QStringLiteral("tiny.wav"));
    player.Open();
    player.SetLooping(true);
    player.Play();
    const std::vector<int16_t> heard = output.Pull(50);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), int16_t{1000}), 50) << frames;
    EXPECT_TRUE(player.IsPlaying()) << frames;
  }
  player.Open();  // a fresh open plays once, as it did before looping was asked for
  EXPECT_FALSE(player.IsLooping());
  player.Play();
  EXPECT_EQ(output.Pull(5), (std::vector<int16_t>{1000, -2000, 1000, -2000, 1000, -2000, 0, 0, 0, 0}));
  EXPECT_FALSE(player.IsPlaying());
}

TEST_F(TramPlayerTest, LooksInTheWorkingFolderFirstThenTheDataFolder) {
  WriteConstantWav(data.filePath(QStringLiteral("tram.wav")), 10, 22050, 1);  // mono, half rate
  player.SetFileName(QStringLiteral("tram.wav"));
  player.Open();
  EXPECT_EQ(player.OpenPath(), QDir(data.path()).filePath(QStringLiteral("tram.wav")));
  EXPECT_EQ(player.Frames(), 20);  // resampled to 44100
  player.Play();
  const std::vector<int16_t> first = output.Pull(1);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], first[1]);  // spread to both channels
  EXPECT_NEAR(first[0], 1000, 50);  // the resampler's filter starts against silence
  WriteConstantWav(work.filePath(QStringLiteral("tram.wav")), 10);
  player.Open();
  EXPECT_EQ(player.OpenPath(), QDir(work.path()).filePath(QStringLiteral("tram.wav")));
}

TEST_F(TramPlayerTest, MissingOrUndecodableFilesAreErrorsAndLeaveNothingOpen) {
  WriteConstantWav(work.filePath(QStringLiteral("good.wav")), 10);
  QFile junk(work.filePath(QStringLiteral("junk.mp3")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("this is not a sound at all, just some text in a file");
  junk.close();
  for (const char* name : {"missing.mp3", "junk.mp3"}) {
    player.SetFileName(QStringLiteral("good.wav"));
    player.Open();
    player.SetFileName(QLatin1String(name));
    try {
      player.Open();
      FAIL() << name << " opened";
    } catch (const AppError& e) {
      EXPECT_TRUE(e.Message().contains(QLatin1String(name))) << e.Message().toStdString();
      if (QLatin1String(name) == QLatin1String("missing.mp3")) {
        EXPECT_TRUE(e.Message().contains(work.path())) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(data.path())) << e.Message().toStdString();
      }
    }
    EXPECT_FALSE(player.IsOpen()) << name;
    EXPECT_THROW(player.Play(), AppError);
  }
}

TEST_F(TramPlayerTest, NoOutputDeviceIsAnError) {
  WriteConstantWav(work.filePath(QStringLiteral("tram.wav")), 10);
  output.available = false;
  player.SetFileName(QStringLiteral("tram.wav"));
  EXPECT_THROW(player.Open(), AppError);
  EXPECT_FALSE(player.IsOpen());
}

TEST(TramSound, TheBundledSoundDecodesToSecondsOfStereo) {
  const DecodedSound sound =
      DecodeSoundFile(QStringLiteral(EARSIGHT_SOURCE_DIR) + QStringLiteral("/assets/Tramvai.mp3"));
  EXPECT_GT(sound.Frames(), 44100 * 4);
  EXPECT_LT(sound.Frames(), 44100 * 8);
  int peak = 0;
  for (int16_t s : sound.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 10000);  // audible, not silence
}

}  // namespace
}  // namespace earsight
