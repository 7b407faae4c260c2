// The headless command, run as a user runs it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "generator/Synthesis.h"
#include "support/SmallDisk.h"
#include "support/WavFile.h"

namespace earsight {
namespace {

// Exit code -1 is what remains when the command never started, ran out of time or crashed, so a
// test that expects 0 or 1 cannot pass on a run that did not finish.
struct CommandRun {
  int exitCode = -1;
  QString out, err;
};

CommandRun Tone(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(EARSIGHT_BINARY), QStringList{QStringLiteral("tone")} + args);
  CommandRun run;
  // Also false when the binary cannot be started, not only after 60 s; the caller then gets -1 and
  // empty texts, and QProcess kills a command still running as it is destroyed.
  if (!process.waitForFinished(60000)) return run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

TEST(ToneCommand, DefaultsWriteOneBlockOfTheWindowsStartUpSongs) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("default.wav"));
  const CommandRun run = Tone({QStringLiteral("--out"), path});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const testing::WavFile wav = testing::ReadWav(path);
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.sampleRate, 44100);
  EXPECT_EQ(wav.channels, 2);
  ASSERT_EQ(wav.samples.size(), 2u * 8192);
  // Two 100 Hz squares at 20000: +20000 for 5 ms (220.5 samples), then -20000.
  EXPECT_EQ(wav.samples[0], 20000);
  // Samples alternate left and right, so frame n is at 2n and 2n + 1. Half a period is 220.5
  // frames: frame 220 is the last high one, here on the right, and 221 the first low one. Frame
  // 8191 is 253 frames into its period (18 x 441 = 7938), thus low.
  EXPECT_EQ(wav.samples[2 * 220 + 1], 20000);
  EXPECT_EQ(wav.samples[2 * 221], -20000);
  EXPECT_EQ(wav.samples[2 * 8191], -20000);
}

TEST(ToneCommand, ConsecutiveBlocksAreOneContinuousSine) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sine.wav"));
  const CommandRun run = Tone({"--shape1", "1", "--freq1", "1000", "--left1", "20000", "--right1", "12000", "--shape2", "0",
                        "--multiplier", "4.9", "--blocks", "5", "--out", path});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const testing::WavFile wav = testing::ReadWav(path);
  ASSERT_EQ(wav.samples.size(), 2u * 5 * 1024) << "multiplier 4.9 makes blocks of 1024 frames";
  EXPECT_EQ(wav.samples[0], 0);
  EXPECT_EQ(wav.samples[2], 1420);  // 2839.886... / 2
  for (size_t n = 0; n < 5 * 1024; ++n) {
    // The phase comes from the frame number over all five blocks. A block of 1024 frames holds
    // about 23.22 periods of 1000 Hz, so a sine begun anew at a block's start would jump there and
    // miss by far more than the 1 allowed for rounding.
    const long double phase = 2.0L * 3.14159265358979323846L * 1000.0L * static_cast<long double>(n) / 44100.0L;
    // The expected peaks are half the levels given: 20000 gives 10000 on the left, 12000 gives
    // 6000 on the right.
    ASSERT_LE(std::abs(wav.samples[2 * n] - std::nearbyint(10000.0L * std::sin(phase))), 1) << "frame " << n;
    ASSERT_LE(std::abs(wav.samples[2 * n + 1] - std::nearbyint(6000.0L * std::sin(phase))), 1) << "frame " << n;
  }
}

TEST(ToneCommand, UnwritableFileExitsWithOne) {
  QTemporaryDir dir;
  const CommandRun run = Tone({QStringLiteral("--out"), dir.filePath(QStringLiteral("missing/folder/x.wav"))});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("missing/folder/x.wav"))) << run.err.toStdString();
}

// Files that cannot be written say which and why, in one line.
TEST(ToneCommand, UnwritableFilesSayWhy) {
  QTemporaryDir dir;
  const struct {
    QString path, reason;
  } cases[] = {
      {dir.filePath(QStringLiteral("missing/folder/x.wav")), QStringLiteral("No such file or directory")},
      {QStringLiteral("/dev/full"), QStringLiteral("No space left on device")},
  };
  // A missing folder fails when the file is opened, while /dev/full opens and refuses the bytes,
  // so both kinds of failure have to reach the message.
  for (const auto& c : cases) {
    const CommandRun run = Tone({QStringLiteral("--out"), c.path});
    EXPECT_EQ(run.exitCode, 1) << c.path.toStdString();
    const QString line = QStringLiteral("earsight tone: cannot write '%1': %2\n").arg(c.path, c.reason);
    EXPECT_TRUE(run.err.contains(line)) << run.err.toStdString();
  }
}

// A disk that fills up: the reason, exit 1 and no part of the file; a file
// that had its name stays as it was.
TEST(ToneCommand, AFullDiskLeavesNoPartOfTheFile) {
  testing::SmallDisk disk(512);
  if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot().toStdString();
  const QString path = disk.FilePath(QStringLiteral("tone.wav"));
  // The pass without a file has to come first, since the second one leaves its file on the disk.
  for (const bool existed : {false, true}) {
    const QByteArray before = "an earlier tone";
    if (existed) ASSERT_TRUE(disk.Leave(QStringLiteral("tone.wav"), before));
    // Two blocks of 1 MiB.
    const CommandRun run = Tone({"--multiplier", "1024", "--blocks", "2", "--out", path});
    EXPECT_EQ(run.exitCode, 1);
    const QString line = QStringLiteral("earsight tone: cannot write '%1': No space left on device\n").arg(path);
    EXPECT_TRUE(run.err.contains(line)) << run.err.toStdString();
    // The whole folder is listed, so a partial file left under another name fails this too.
    EXPECT_EQ(disk.Entries(), existed ? QStringList{QStringLiteral("tone.wav")} : QStringList());
    if (existed) EXPECT_EQ(disk.Contents(QStringLiteral("tone.wav")), before);
  }
}

TEST(ToneCommand, HelpDescribesTheOptions) {
  const CommandRun run = Tone({QStringLiteral("--help")});
  // Help that was asked for is a success and goes to standard output, which the loop below
  // searches.
  EXPECT_EQ(run.exitCode, 0);
  for (const char* option : {"--shape1", "--freq2", "--left1", "--right2", "--multiplier", "--blocks", "--out"})
    EXPECT_TRUE(run.out.contains(QLatin1String(option))) << option;
}

}  // namespace
}  // namespace earsight
