// The capture driver on video files and pipelines that end, and on a file
// that appears: the tests make their videos with gst-launch-1.0, a child
// process, so they stay out of the ThreadSanitizer run (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "ProbedDriver.h"
#include "support/EventLoop.h"

namespace earsight {
namespace {

using Driver = testing::ProbedDriver;
using testing::kPatienceMs;
using testing::SpinUntil;

// A source that ends is told once and tried again: a pipeline starts over, a
// video plays again from its start; each is told back once, soon after.
TEST(GstCaptureDriver, ASourceThatEndsIsToldOnceAndComesBackSoon) {
  QTemporaryDir dir;
  const QString video = dir.filePath(QStringLiteral("short.avi"));
  QProcess make;
  make.start(QStringLiteral("gst-launch-1.0"),
             {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=15"), QStringLiteral("!"),
              QStringLiteral("video/x-raw,width=176,height=144,framerate=15/1"), QStringLiteral("!"),
              QStringLiteral("jpegenc"), QStringLiteral("!"), QStringLiteral("avimux"), QStringLiteral("!"),
              QStringLiteral("filesink"), QStringLiteral("location=") + video});
  ASSERT_TRUE(make.waitForFinished(kPatienceMs) && make.exitCode() == 0) << make.readAllStandardError().toStdString();
  const struct {
    QString source;
    QString says;
  } cases[] = {
      {QStringLiteral("gst:videotestsrc num-buffers=15 ! video/x-raw,framerate=15/1"), QStringLiteral("the pipeline ended")},
      {video, QStringLiteral("the video ended")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.toStdString());
    Driver d(c.source);
    d.driver.Connect(0);
    ASSERT_EQ(d.GrabWhenReady(), 1);
    ASSERT_TRUE(SpinUntil([&] { return d.lost.count() > 0; }, kPatienceMs));
    EXPECT_EQ(d.lost[0][0].toString(), c.says);
    EXPECT_EQ(d.driver.Grab(), 0);
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(SpinUntil([&] { return d.recovered.count() > 0; }, kPatienceMs));
    std::printf("[ figure ] %s back %lld ms after its end was told\n", qPrintable(c.says), back.elapsed());
    EXPECT_LE(back.elapsed(), 3000);
    EXPECT_EQ(d.driver.Grab(), 1);
    // It ends again a second later: a pipeline's end is news each time (it may
    // be a phone's), a video that loops is not.
    const bool isVideo = c.source == video;
    ASSERT_EQ(SpinUntil([&] { return d.lost.count() > 1; }, 3000), !isVideo);
    EXPECT_EQ(d.recovered.count(), 1);
  }
}

// A video that is not there yet is told lost, and seen once it is there.
TEST(GstCaptureDriver, AFileThatAppearsIsSeenWithinThreeSeconds) {
  QTemporaryDir dir;
  const QString video = dir.filePath(QStringLiteral("later.avi"));
  Driver d(video);
  d.driver.Connect(0);
  EXPECT_EQ(d.GrabWhenReady(), 0);
  ASSERT_EQ(d.lost.count(), 1);
  testing::Spin(2 * GstCaptureDriver::kRetryPauseMs);
  QProcess make;
  make.start(QStringLiteral("gst-launch-1.0"),
             {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=300"), QStringLiteral("!"),
              QStringLiteral("video/x-raw,width=176,height=144,framerate=15/1"), QStringLiteral("!"),
              QStringLiteral("jpegenc"), QStringLiteral("!"), QStringLiteral("avimux"), QStringLiteral("!"),
              QStringLiteral("filesink"), QStringLiteral("location=") + video + QStringLiteral(".part")});
  ASSERT_TRUE(make.waitForFinished(kPatienceMs) && make.exitCode() == 0) << make.readAllStandardError().toStdString();
  ASSERT_TRUE(QFile::rename(video + QStringLiteral(".part"), video));  // there at once, whole
  QElapsedTimer back;
  back.start();
  ASSERT_TRUE(SpinUntil([&] { return d.recovered.count() > 0; }, kPatienceMs));
  std::printf("[ figure ] the video seen %lld ms after it appeared\n", back.elapsed());
  EXPECT_LE(back.elapsed(), 3000);
  EXPECT_EQ(d.driver.Grab(), 1);
  EXPECT_EQ(d.lost.count(), 1);
}

}  // namespace
}  // namespace earsight
