/*
 * Checks where a grabbed frame comes from and how it is saved, with a fake capture driver standing
 * in for a real one. The fixture wires one shared state object, the driver and a folder in a
 * temporary directory into a grabber, and pins its locale and clock so that snapshot names are
 * predictable. A grab leaves its picture in the shared FrameBitmap, which SaveSnapshot then writes
 * out. The driver's call log shows how far a grab got before it fell back to the file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "acquisition/BitmapFile.h"
#include "acquisition/FrameGrabber.h"
#include "core/Errors.h"
#include "support/Fakes.h"

namespace earsight {
namespace {

class FrameGrabberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // FromFallback compares pixel (0, 0) with this grey level of 200, so a test that changes the
    // level cannot rely on it.
    driver.frame = testing::GreyFrame(352, 288, 200);
    driver.frameAgeMs = 12.5;
    grabber.Locale = QLocale(QStringLiteral("ru_RU"));
    grabber.Now = [] { return QDateTime(QDate(2026, 12, 17), QTime(9, 5, 7)); };
  }
  // True when the frame came from the fallback file (a drawn street), not the driver.
  bool FromFallback() const { return unit->FrameBitmap.pixel(0, 0) != qRgb(200, 200, 200); }

  // The order counts: members are built from top to bottom, so dir, unit and log exist before
  // folder, driver and grabber take them, and the grabber is destroyed first.
  QTemporaryDir dir;
  std::unique_ptr<Unit1State> unit = std::make_unique<Unit1State>();
  testing::CallLog log;
  testing::FakeCaptureDriver driver{&log};
  SnapshotFolder folder{dir.path()};
  FrameGrabber grabber{*unit, driver, folder};
};

TEST_F(FrameGrabberTest, AllFourTestsPassingTakesTheDriversFrame) {
  unit->CaptureWnd = true;
  grabber.GrabFrame();
  EXPECT_FALSE(FromFallback());
  EXPECT_EQ(log.calls, (QStringList{"Grab", "Copy", "TakeFrame"}));
  EXPECT_FALSE(grabber.LastGrab().fallback);
  EXPECT_EQ(grabber.LastGrab().frameAgeMs, 12.5);
  driver.frameAgeMs.reset();  // a driver that cannot tell
  grabber.GrabFrame();
  EXPECT_FALSE(grabber.LastGrab().fallback);
  EXPECT_FALSE(grabber.LastGrab().frameAgeMs.has_value());
}

TEST_F(FrameGrabberTest, EachFailingTestFallsBackToTheFileAndStopsTheChain) {
  struct Case {
    const char* name;
    bool window;
    int grab, copy;
    bool frame;
    QStringList calls;
  };
  // Each row breaks one condition and leaves the others good. A grab answer of 2 fails just as 0
  // does, so a plain non-zero test would not be enough.
  const Case cases[] = {
      {"NoCaptureWindow", false, 1, 1, true, {}},
      {"GrabFails", true, 0, 1, true, {"Grab"}},
      {"GrabAnswersTwo", true, 2, 1, true, {"Grab"}},
      {"CopyFails", true, 1, 0, true, {"Grab", "Copy"}},
      {"NoFrameHandedOver", true, 1, 1, false, {"Grab", "Copy", "TakeFrame"}},
  };
  for (const Case& c : cases) {
    // A good grab comes first, so that LastGrab holds a driver's result which the failing grab has
    // to replace.
    unit->CaptureWnd = true;
    driver.grabResult = driver.copyResult = 1;
    driver.frameAtHand = true;
    grabber.GrabFrame();
    ASSERT_FALSE(grabber.LastGrab().fallback) << c.name;
    log.calls.clear();
    // With the bitmap emptied, a 352 x 288 picture afterwards can only come from the second grab.
    unit->FrameBitmap = QImage();
    unit->CaptureWnd = c.window;
    driver.grabResult = c.grab;
    driver.copyResult = c.copy;
    driver.frameAtHand = c.frame;
    grabber.GrabFrame();
    EXPECT_EQ(unit->FrameBitmap.size(), QSize(352, 288)) << c.name;
    EXPECT_TRUE(FromFallback()) << c.name;
    EXPECT_EQ(log.calls, c.calls) << c.name;
    EXPECT_TRUE(grabber.LastGrab().fallback) << c.name;
    EXPECT_FALSE(grabber.LastGrab().frameAgeMs.has_value()) << c.name;
  }
}

// A folder that cannot exist (it would lie inside a plain file), whoever runs the test.
QString ImpossibleFolder(const QTemporaryDir& dir) {
  QFile blocker(dir.filePath(QStringLiteral("plain-file")));
  blocker.open(QIODevice::WriteOnly);
  return blocker.fileName() + QStringLiteral("/snapshots");
}

TEST_F(FrameGrabberTest, MissingFallbackFileIsAnErrorNamingItsPath) {
  SnapshotFolder impossible(ImpossibleFolder(dir));
  FrameGrabber stuck(*unit, driver, impossible);
  try {
    stuck.GrabFrame();
    FAIL() << "no error";
  } catch (const AppError& e) {
    EXPECT_TRUE(e.Message().contains(impossible.FallbackFramePath())) << e.Message().toStdString();
  }
}

TEST_F(FrameGrabberTest, SnapshotIsNamedByLocaleTimeAndOverwritten) {
  unit->CaptureWnd = true;
  grabber.GrabFrame();
  grabber.SaveSnapshot();
  const QString expected = dir.filePath(QStringLiteral("17.12.2026 - 09.05.07.bmp"));
  EXPECT_EQ(grabber.LastSnapshot(), expected);
  EXPECT_EQ(LoadBitmapFile(expected).pixel(5, 5), qRgb(200, 200, 200));
  // The new level tells a rewritten file from one left in place, since the name stays the same.
  driver.frame = testing::GreyFrame(352, 288, 50);
  grabber.GrabFrame();
  grabber.SaveSnapshot();  // same second: overwrites
  EXPECT_EQ(LoadBitmapFile(expected).pixel(5, 5), qRgb(50, 50, 50));
}

TEST_F(FrameGrabberTest, UnwritableSnapshotFolderIsAnError) {
  unit->FrameBitmap = testing::GreyFrame(4, 4, 1);
  SnapshotFolder nowhere(ImpossibleFolder(dir));
  FrameGrabber stuck(*unit, driver, nowhere);
  EXPECT_THROW(stuck.SaveSnapshot(), AppError);
}

}  // namespace
}  // namespace earsight
