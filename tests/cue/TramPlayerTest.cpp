#include <gtest/gtest.h>

#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "cue/TramPlayer.h"
#include "cue/WaveVolumeAccess.h"
#include "core/Errors.h"
#include "support/Fakes.h"

namespace earsight {
namespace {

// Writes a WAV file whose left channel holds 1000 and right channel -2000.
void WriteConstantWav(const QString& path, int frames, int rate = 44100, int channels = 2) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(1000);
    if (channels == 2) samples.push_back(-2000);
  }
  sf_writef_short(file, samples.data(), frames);
  sf_close(file);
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
