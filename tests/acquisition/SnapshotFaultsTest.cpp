// A snapshot folder that cannot hold files: a plain file in its place, a folder
// that cannot be made, and a real file system that is full.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "acquisition/FrameGrabber.h"
#include "core/Errors.h"
#include "session/Session.h"
#include "support/Fakes.h"
#include "support/SmallDisk.h"

namespace earsight {
namespace {

// The message of the AppError that action raises; "" when it raises none.
template <typename Action>
QString ErrorOf(Action action) {
  try {
    action();
  } catch (const AppError& e) {
    return e.Message();
  }
  return QString();
}

// A disk of 64 KiB, smaller than one frame, so the first snapshot fills it.
#define REQUIRE_MOUNTED(disk) \
  if (!(disk).Mounted()) GTEST_SKIP() << (disk).WhyNot().toStdString()

class SnapshotFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.frame = testing::GreyFrame(352, 288, 120);
    QFile plain(dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plainFile = plain.fileName();
  }
  std::unique_ptr<FrameGrabber> Grabber(SnapshotFolder& folder) {
    auto grabber = std::make_unique<FrameGrabber>(*unit, driver, folder);
    grabber->Locale = QLocale(QStringLiteral("ru_RU"));
    grabber->Now = [] { return QDateTime(QDate(2026, 12, 17), QTime(9, 5, 7)); };
    return grabber;
  }

  QTemporaryDir dir;
  QString plainFile;
  std::unique_ptr<Unit1State> unit = std::make_unique<Unit1State>();
  testing::FakeCaptureDriver driver;
};

// Both the fallback frame's read and a snapshot's write say what is wrong with
// the folder, naming the file they wanted.
TEST_F(SnapshotFaults, AFolderThatCannotHoldFilesIsNamedWithTheReason) {
  const struct {
    const char* name;
    QString folder;
    QString says;
  } cases[] = {
      {"a plain file", plainFile, QStringLiteral("\" is not a folder")},
      {"inside a plain file", plainFile + QStringLiteral("/snapshots"),
       QStringLiteral("\" cannot be made: Not a directory")},
  };
  for (const auto& c : cases) {
    SnapshotFolder folder(c.folder);
    auto grabber = Grabber(folder);
    const QString load = ErrorOf([&] { grabber->GrabFrame(); });
    EXPECT_EQ(load.toStdString(), QStringLiteral("Cannot open file \"%1\": the snapshot folder \"%2%3")
                                      .arg(folder.FallbackFramePath(), folder.Path(), c.says)
                                      .toStdString())
        << c.name;
    unit->FrameBitmap = testing::GreyFrame(4, 4, 9);
    const QString save = ErrorOf([&] { grabber->SaveSnapshot(); });
    EXPECT_EQ(save.toStdString(),
              QStringLiteral("Cannot create file \"%1\": the snapshot folder \"%2%3")
                  .arg(folder.Path() + QStringLiteral("17.12.2026 - 09.05.07.bmp"), folder.Path(), c.says)
                  .toStdString())
        << c.name;
  }
  QFile plain(plainFile);
  EXPECT_EQ(plain.size(), 0);  // left as it was
}

// The headless run meets the same folder and says the same.
TEST_F(SnapshotFaults, TheHeadlessRunNamesAFolderThatIsAFile) {
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  run.setProcessEnvironment(env);
  run.start(QStringLiteral(EARSIGHT_BINARY),
            {QStringLiteral("run"), QStringLiteral("--snapshot-dir"), plainFile, QStringLiteral("--source"),
             QStringLiteral("fallback"), QStringLiteral("--once"), QStringLiteral("--audio-out"),
             dir.filePath(QStringLiteral("once.wav"))});
  ASSERT_TRUE(run.waitForFinished(60000));
  EXPECT_EQ(run.exitCode(), 1);
  const QString err = QString::fromLocal8Bit(run.readAllStandardError());
  EXPECT_TRUE(err.contains(QStringLiteral("the snapshot folder \"%1/\" is not a folder").arg(plainFile)))
      << err.toStdString();
}

TEST_F(SnapshotFaults, ASnapshotOnAFullDiskSaysWhyAndLeavesNoFile) {
  testing::SmallDisk full(64);
  REQUIRE_MOUNTED(full);
  SnapshotFolder folder(full.Path());
  auto grabber = Grabber(folder);
  unit->CaptureWnd = true;
  grabber->GrabFrame();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const QString error = ErrorOf([&] { grabber->SaveSnapshot(); });
    EXPECT_EQ(error.toStdString(),
              QStringLiteral("Cannot create file \"%1/17.12.2026 - 09.05.07.bmp\": No space left on device")
                  .arg(full.Path())
                  .toStdString())
        << attempt;
    EXPECT_EQ(full.Entries().join(QLatin1Char(',')).toStdString(), "") << attempt;
  }
}

// An older snapshot of the same name survives a save that fails.
TEST_F(SnapshotFaults, AFailedSaveKeepsTheFileItWouldHaveReplaced) {
  testing::SmallDisk full(64);
  REQUIRE_MOUNTED(full);
  SnapshotFolder folder(full.Path());
  auto grabber = Grabber(folder);
  unit->FrameBitmap = testing::GreyFrame(8, 8, 40);
  grabber->SaveSnapshot();
  const QString saved = grabber->LastSnapshot();
  QFile first(saved);
  ASSERT_TRUE(first.open(QIODevice::ReadOnly));
  const QByteArray before = first.readAll();
  first.close();
  unit->FrameBitmap = testing::GreyFrame(352, 288, 200);
  EXPECT_TRUE(ErrorOf([&] { grabber->SaveSnapshot(); }).endsWith(QLatin1String(": No space left on device")));
  ASSERT_TRUE(first.open(QIODevice::ReadOnly));
  EXPECT_EQ(first.readAll(), before);
  EXPECT_EQ(full.Entries().join(QLatin1Char(',')).toStdString(), "17.12.2026 - 09.05.07.bmp");
}

// A disk that runs out in the last kilobyte of the picture: the end of the file
// is the part a buffered write would hand over only at the final flush, so the
// failure must still come back, and no shortened picture may take the name.
TEST_F(SnapshotFaults, ADiskThatFillsInTheLastKilobyteIsReported) {
  // A 352 x 288 BMP is 304,182 bytes: 75 pages of 4 KiB; this disk has 74.
  testing::SmallDisk disk(296);
  if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot().toStdString();
  SnapshotFolder folder(disk.Path());
  auto grabber = Grabber(folder);
  unit->FrameBitmap = testing::GreyFrame(352, 288, 200);
  EXPECT_EQ(ErrorOf([&] { grabber->SaveSnapshot(); }).toStdString(),
            QStringLiteral("Cannot create file \"%1/17.12.2026 - 09.05.07.bmp\": No space left on device")
                .arg(disk.Path())
                .toStdString());
  EXPECT_EQ(disk.Entries().join(QLatin1Char(',')).toStdString(), "");
}

// Once on a full disk: the error box gives the reason, the handler ends at the
// snapshot (no analysis, no cue), and the next Once still runs.
TEST_F(SnapshotFaults, OnceOnAFullDiskEndsAtTheSnapshotWithTheReason) {
  testing::SmallDisk full(64);
  REQUIRE_MOUNTED(full);
  testing::RecordingMessages messages;
  testing::ManualAudioBackend audio;
  SessionOptions options;
  options.messages = &messages;
  options.driver = &driver;
  options.audioBackend = &audio;
  options.snapshotDir = full.Path();
  Session session(options);
  session.FormShow();
  int analysed = 0;
  QObject::connect(&session, &Session::frameAnalysed, [&analysed] { ++analysed; });
  for (int once = 1; once <= 2; ++once) {
    EXPECT_FALSE(session.Guarded([&] { session.Button2Click(); })) << once;
    ASSERT_EQ(messages.errors.size(), static_cast<qsizetype>(once));
    EXPECT_TRUE(messages.errors.back().endsWith(QLatin1String(".bmp\": No space left on device.")))
        << messages.errors.back().toStdString();
    EXPECT_EQ(analysed, 0);
    EXPECT_EQ(full.Entries().join(QLatin1Char(',')).toStdString(), "");
    session.Guarded([&] { session.Button2Click(); });  // Stop, as the caption now says
  }
}

}  // namespace
}  // namespace earsight
