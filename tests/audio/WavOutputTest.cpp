// The WAV file back end: a paced clock mixes the engine, a writer thread of
// normal priority puts it on disk.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/GeneratorVoice.h"
#include "audio/PacedClockBackend.h"
#include "audio/WavWriter.h"
#include "support/CountingBlock.h"
#include "support/SmallDisk.h"
#include "support/WavFile.h"

namespace earsight {
namespace {

using testing::Counting;
using testing::SmallDisk;

using namespace std::chrono_literals;


// Appends more than the ring holds, in pieces that wrap around it, and
// closes; gives the frames appended.
std::vector<int16_t> AppendAndClose(WavWriter& writer) {
  std::vector<int16_t> all;
  for (int piece = 0; piece < 40; ++piece) {
    const std::vector<int16_t> frames = Counting(10007, piece * 7);
    writer.Append(frames.data(), 10007);
    all.insert(all.end(), frames.begin(), frames.end());
  }
  writer.Close();
  EXPECT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();
  return all;
}

TEST(WavWriter, AppendedFramesReachTheFileWholeAndInOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.wav"));
  WavWriter writer;
  ASSERT_TRUE(writer.Open(path));
  const std::vector<int16_t> all = AppendAndClose(writer);
  const testing::WavFile wav = testing::ReadWav(path);
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.sampleRate, 44100);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_TRUE(wav.samples == all);
}

TEST(WavWriter, FilesThatCannotBeWrittenAreReportedWithTheirNameAndWhy) {
  QTemporaryDir dir;
  // A file of the system in a folder that takes no new file: as root it
  // could be opened, yet no file can be made beside it.
  const bool mayWriteProc = ::access("/proc/version", W_OK) == 0;
  const struct {
    QString path, why;
  } cases[] = {
      {dir.filePath(QStringLiteral("no/such/folder/out.wav")), QStringLiteral("No such file or directory")},
      {QStringLiteral("/dev/full"), QStringLiteral("No space left on device")},  // the header cannot be written
      {QStringLiteral("/proc/version"),
       mayWriteProc ? QStringLiteral("its folder '/proc' takes no new file (No such file or directory)")
                    : QStringLiteral("Permission denied")},
  };
  for (const auto& c : cases) {
    WavWriter writer;
    EXPECT_FALSE(writer.Open(c.path)) << c.path.toStdString();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(writer.Error(), QStringLiteral("cannot write '%1': %2").arg(c.path, c.why));
    writer.Close();  // nothing to close
  }
}

// A pipe cannot go back to its header: one header, whose sizes say "to the
// end" as sox writes them, then every frame in order.
TEST(WavWriter, APipeGetsOneStreamHeaderAndTheFrames) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  QByteArray read;
  std::thread reader([&] {
    char bytes[65536];
    for (ssize_t n; (n = ::read(ends[0], bytes, sizeof bytes)) > 0;) read.append(bytes, static_cast<int>(n));
  });
  const QString path = QStringLiteral("/proc/self/fd/%1").arg(ends[1]);
  std::vector<int16_t> all;
  {
    WavWriter writer;
    ASSERT_TRUE(writer.Open(path));
    EXPECT_EQ(writer.Format(), WavWriter::Container::Stream);
    all = AppendAndClose(writer);
  }
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  ASSERT_EQ(read.size(), 44 + static_cast<qsizetype>(all.size() * sizeof(int16_t)));
  EXPECT_EQ(read.left(4), QByteArray("RIFF"));
  EXPECT_EQ(read.mid(8, 8), QByteArray("WAVEfmt "));
  EXPECT_EQ(qFromLittleEndian<uint32_t>(read.constData() + 4), 0x7ffff000u + 36);
  EXPECT_EQ(read.mid(36, 4), QByteArray("data"));
  EXPECT_EQ(qFromLittleEndian<uint32_t>(read.constData() + 40), 0x7ffff000u);
  std::vector<int16_t> samples(all.size());
  qFromLittleEndian<int16_t>(read.constData() + 44, static_cast<qsizetype>(samples.size()), samples.data());
  EXPECT_TRUE(samples == all);
}

TEST(WavWriter, AProducerThatFindsNoRoomNeverWaitsAndTheLossIsReported) {
  QTemporaryDir dir;
  WavWriter writer;
  ASSERT_TRUE(writer.Open(dir.filePath(QStringLiteral("out.wav"))));
  const std::vector<int16_t> big = Counting(static_cast<int>(WavWriter::kRingFrames) + 1, 0);
  EXPECT_FALSE(writer.Push(big.data(), WavWriter::kRingFrames + 1)) << "more than the ring holds";
  writer.Close();
  EXPECT_FALSE(writer.Error().isEmpty());
}

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits, without a time limit that a busy machine could miss, for the writer
// thread to give up on the file.
bool WaitForFailure(const WavWriter& writer) {
  for (int ms = 0; ms < 20000 && !writer.Failed(); ++ms) std::this_thread::sleep_for(1ms);
  return writer.Failed();
}

TEST(WavWriter, OnlyFilesThatMayPassFourGibibytesAreRf64) {
  using Container = WavWriter::Container;
  const struct {
    int64_t frames;
    Container container;
  } cases[] = {
      {0, Container::Wav},
      {8192, Container::Wav},
      {1073741814, Container::Wav},   // RIFF size 36 + 4 x frames = 4294967292, the last a 32-bit size holds
      {1073741815, Container::Rf64},  // 4294967296
      {int64_t{4095} * 262144, Container::Wav},   // tone --multiplier 1024 --blocks 4095
      {int64_t{4096} * 262144, Container::Rf64},  // --blocks 4096: exactly 4 GiB of sound
      {int64_t{4097} * 262144, Container::Rf64},
  };
  for (const auto& c : cases) EXPECT_EQ(WavWriter::ContainerFor(c.frames), c.container) << c.frames << " frames";
}

// A file that fits is the plain WAV with the 44-byte header it always was.
TEST(WavWriter, AFileThatFitsIsAPlainWavByteForByte) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("plain.wav"));
  WavWriter writer;
  ASSERT_TRUE(writer.Open(path, 1000));
  EXPECT_EQ(writer.Format(), WavWriter::Container::Wav);
  const std::vector<int16_t> frames = Counting(1000, 0);
  writer.Append(frames.data(), 1000);
  writer.Close();
  ASSERT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();
  const QByteArray bytes = Bytes(path);
  ASSERT_EQ(bytes.size(), 44 + 4000);
  auto le = [](uint32_t value, int size) {
    QByteArray field(size, '\0');
    for (int k = 0; k < size; ++k) field[k] = static_cast<char>(value >> (8 * k));
    return field;
  };
  const QByteArray header = "RIFF" + le(36 + 4000, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) /* PCM */ +
                            le(2, 2) + le(44100, 4) + le(176400, 4) + le(4, 2) + le(16, 2) + "data" + le(4000, 4);
  EXPECT_EQ(bytes.left(44), header);
  EXPECT_EQ(0, std::memcmp(bytes.constData() + 44, frames.data(), 4000)) << "the samples follow the header";
}

// RF64 at a small size: the 64-bit sizes in its ds64 chunk, read back whole.
TEST(WavWriter, AFileThatMayPassFourGibibytesIsRf64) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.wav"));
  WavWriter writer;
  ASSERT_TRUE(writer.Open(path, WavWriter::kWavFrameLimit + 1));
  EXPECT_EQ(writer.Format(), WavWriter::Container::Rf64);
  const std::vector<int16_t> frames = Counting(1000, 5);
  writer.Append(frames.data(), 1000);
  writer.Close();
  ASSERT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();
  const QByteArray bytes = Bytes(path);
  ASSERT_GE(bytes.size(), 44);
  EXPECT_EQ(bytes.left(16), QByteArray("RF64\xFF\xFF\xFF\xFFWAVEds64", 16)) << "the 32-bit sizes say: see ds64";
  EXPECT_EQ(qFromLittleEndian<qint64>(bytes.constData() + 20), bytes.size() - 8) << "RIFF size";
  EXPECT_EQ(qFromLittleEndian<qint64>(bytes.constData() + 28), 4000) << "data size";
  EXPECT_EQ(qFromLittleEndian<qint64>(bytes.constData() + 36), 1000) << "frames";
  const testing::WavFile wav = testing::ReadWav(path);
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
  EXPECT_TRUE(wav.samples == frames);
}

// While it is written the file has no name; it takes it whole, at Close.
TEST(WavWriter, TheFileAppearsOnlyWhenComplete) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.wav"));
  WavWriter writer;
  ASSERT_TRUE(writer.Open(path));
  const std::vector<int16_t> frames = Counting(4096, 0);
  writer.Append(frames.data(), 4096);
  EXPECT_FALSE(QFileInfo::exists(path));
  writer.Close();
  EXPECT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.wav")});
  EXPECT_TRUE(testing::ReadWav(path).samples == frames);
}

// A disk that fills up is noticed while the file is written, named with its
// reason, and leaves no part of the file; a file that had its name stays.
TEST(WavWriter, AFullDiskLeavesNoFileAndTheOneThatWasThereUntouched) {
  SmallDisk disk(512);
  if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot().toStdString();
  const QString path = disk.FilePath(QStringLiteral("full.wav"));
  for (const bool existed : {false, true}) {
    const QByteArray before = "an earlier recording";
    if (existed) ASSERT_TRUE(disk.Leave(QStringLiteral("full.wav"), before));
    WavWriter writer;
    ASSERT_TRUE(writer.Open(path));
    const std::vector<int16_t> frames = Counting(200000, 0);  // 800 KB
    writer.Append(frames.data(), 200000);
    EXPECT_TRUE(WaitForFailure(writer)) << "noticed before the file is closed";
    writer.Close();
    EXPECT_TRUE(writer.Error().contains(path)) << writer.Error().toStdString();
    EXPECT_TRUE(writer.Error().contains(QLatin1String("No space left on device"))) << writer.Error().toStdString();
    EXPECT_EQ(disk.Entries(), existed ? QStringList{QStringLiteral("full.wav")} : QStringList()) << existed;
    if (existed) EXPECT_EQ(disk.Contents(QStringLiteral("full.wav")), before);
  }
}

TEST(WavWriter, LostSoundIsNoticedWhileWritingAndTheFileIsDeleted) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.wav"));
  WavWriter writer;
  ASSERT_TRUE(writer.Open(path));
  const std::vector<int16_t> big = Counting(static_cast<int>(WavWriter::kRingFrames) + 1, 0);
  EXPECT_FALSE(writer.Push(big.data(), WavWriter::kRingFrames + 1));
  EXPECT_TRUE(WaitForFailure(writer));
  EXPECT_TRUE(writer.Error().contains(QLatin1String("lost"))) << writer.Error().toStdString();
  writer.Close();
  EXPECT_FALSE(QFileInfo::exists(path));
}

// The clock plays queued blocks back to back under the volume word, as a sound
// card would, and the file is as long as what the clock rendered.
TEST(PacedClock, WritesWhatTheEngineRendersAtTheCardsPace) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mix.wav"));
  WavWriter writer;
  ASSERT_TRUE(writer.Open(path));
  PacedClockBackend clock(&writer);
  WaveVolume volume(0x8000FFFFu);  // left full, right at half
  AudioEngine engine(clock, &volume);
  GeneratorVoice voice(engine);
  DoneEvent done;
  ASSERT_TRUE(voice.Open(4096, done));
  EXPECT_TRUE(clock.Running());
  done.Reset();
  const std::vector<int16_t> a = Counting(1024, 1), b = Counting(1024, 3000);
  for (const auto* block : {&a, &b, &a}) ASSERT_TRUE(voice.Write(block->data()));
  voice.FinishStream();
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(done.WaitFor(5s)) << "completion " << k;
  // Like a card, the clock never renders ahead of the time it has run (it may
  // fall behind on a busy machine and catch up).
  const int64_t rendered = clock.FramesRendered();
  const double elapsedFrames =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - clock.StartTime()).count() * 44100;
  EXPECT_LE(rendered, elapsedFrames + PacedClockBackend::kPeriodFrames);
  std::this_thread::sleep_for(20ms);
  voice.Close();
  clock.Stop();
  writer.Close();
  EXPECT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();

  const testing::WavFile wav = testing::ReadWav(path);
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(static_cast<int64_t>(wav.samples.size()), 2 * clock.FramesRendered()) << "the whole file is complete";
  const auto first = std::find_if(wav.samples.begin(), wav.samples.end(), [](int16_t s) { return s != 0; });
  ASSERT_NE(first, wav.samples.end());
  const int64_t start = (first - wav.samples.begin()) / 2;
  EXPECT_EQ(start % PacedClockBackend::kPeriodFrames, 0) << "a block starts at a period";
  ASSERT_LE(2 * (start + 3072), static_cast<int64_t>(wav.samples.size()));
  const int firsts[] = {1, 3000, 1};
  for (int k = 0; k < 3; ++k) {
    for (int f = 0; f < 1024; ++f) {
      const size_t at = 2 * static_cast<size_t>(start + 1024 * k + f);
      const int value = firsts[k] + f;
      ASSERT_EQ(wav.samples[at], value) << "block " << k << " frame " << f;
      ASSERT_EQ(wav.samples[at + 1], static_cast<int16_t>(-value * 0x8000 / 0xFFFF)) << "block " << k << " frame " << f;
    }
  }
  EXPECT_TRUE(std::all_of(wav.samples.begin() + 2 * (start + 3072), wav.samples.end(), [](int16_t s) { return s == 0; }))
      << "silence after the blocks";
}

}  // namespace
}  // namespace earsight
