// The GStreamer capture driver on real pipelines: test sources described as
// "gst:" pipelines, files, streams that cannot be reached.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "ProbedDriver.h"
#include "capture/GstCaptureDriver.h"
#include "support/EventLoop.h"
#include "support/Fakes.h"

namespace earsight {
namespace {

using State = GstCaptureDriver::SourceState;
using testing::SpinUntil;

using Driver = testing::ProbedDriver;
using testing::kPatienceMs;

QImage Taken(GstCaptureDriver& driver) {
  QImage frame;
  EXPECT_EQ(driver.Copy(), 1);
  EXPECT_TRUE(driver.TakeFrame(frame));
  return frame;
}

TEST(GstCaptureDriver, AGrabTakesTheSourcesPictureAt352By288) {
  Driver d(QStringLiteral("gst:videotestsrc pattern=solid-color foreground-color=0xff3070b0 ! "
                          "video/x-raw,width=640,height=480"));
  d.driver.Connect(0);
  ASSERT_EQ(d.GrabWhenReady(), 1) << "the first grab goes on once the first frame came";
  EXPECT_EQ(d.driver.State(), State::Live);
  const QImage frame = Taken(d.driver);
  ASSERT_EQ(frame.size(), QSize(352, 288));
  EXPECT_EQ(frame.format(), QImage::Format_RGB32);
  for (const QPoint at : {QPoint(0, 0), QPoint(175, 143), QPoint(351, 287)}) {
    const QRgb pixel = frame.pixel(at);
    EXPECT_NEAR(qRed(pixel), 0x30, 3);
    EXPECT_NEAR(qGreen(pixel), 0x70, 3);
    EXPECT_NEAR(qBlue(pixel), 0xb0, 3);
    EXPECT_EQ(qAlpha(pixel), 255);
  }
  ASSERT_TRUE(d.driver.GrabbedFrameAgeMs().has_value());
  EXPECT_GE(*d.driver.GrabbedFrameAgeMs(), 0.0);
  EXPECT_EQ(d.lost.count(), 0);
}

// The source sends frames faster than the grabs take them: each grab gets the
// newest that had arrived by then, never one that waited in a queue.
TEST(GstCaptureDriver, AGrabTakesTheNewestFrame) {
  Driver d(QStringLiteral("gst:videotestsrc is-live=true ! video/x-raw,width=160,height=120,framerate=100/1"));
  d.driver.Connect(0);
  ASSERT_EQ(d.GrabWhenReady(), 1);
  for (int grab = 0; grab < 5; ++grab) {
    const uint64_t taken = d.driver.GrabbedFrameNumber();
    ASSERT_TRUE(SpinUntil([&] { return d.driver.FramesArrived() >= taken + 3; }, kPatienceMs));
    const uint64_t before = d.driver.FramesArrived();
    ASSERT_EQ(d.driver.Grab(), 1);
    const uint64_t after = d.driver.FramesArrived();
    EXPECT_GE(d.driver.GrabbedFrameNumber(), before) << "grab " << grab;
    EXPECT_LE(d.driver.GrabbedFrameNumber(), after) << "grab " << grab;
  }
}

// Sources that fail: told once, the first grab's wait ends as soon as the
// source says so, and every grab falls back. A description that cannot be
// made never works and is left; any other failure is tried again.
TEST(GstCaptureDriver, ASourceThatFailsIsToldOnceAndGrabsFail) {
  QTemporaryDir dir;
  const QString notAVideo = testing::NotAVideo(dir.path());
  ASSERT_FALSE(notAVideo.isEmpty());
  const struct {
    QString source;
    State state;   // after the failure: tried again or not
    QString says;  // how the reason begins
  } cases[] = {
      {QStringLiteral("gst:no-such-element ! videoconvert"), State::Ended, QStringLiteral("the pipeline cannot be made")},
      {QStringLiteral("gst:videotestsrc ! audioconvert"), State::Ended, QStringLiteral("the pipeline cannot be made")},
      {dir.filePath(QStringLiteral("gone.avi")), State::Lost, QString()},
      {notAVideo, State::Lost, QString()},
      {QStringLiteral("gst:videotestsrc num-buffers=0"), State::Lost, QStringLiteral("the pipeline ended")},
      {QStringLiteral("http://127.0.0.1:9/video.mjpg"), State::Lost, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.toStdString());
    Driver d(c.source);
    d.driver.firstFrameTimeoutMs = 120000;
    bool waitOutlivedTheFailure = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] { waitOutlivedTheFailure = true; });
    watchdog.start(kPatienceMs);
    d.driver.Connect(0);
    EXPECT_EQ(d.GrabWhenReady(), 0);
    EXPECT_FALSE(waitOutlivedTheFailure);
    EXPECT_EQ(d.driver.Grab(), 0);
    EXPECT_EQ(d.driver.State(), c.state);
    // Tries that fail as the first did are no news.
    testing::Spin(3 * GstCaptureDriver::kRetryPauseMs);
    EXPECT_EQ(d.driver.Grab(), 0);
    ASSERT_EQ(d.lost.count(), 1);
    const QString why = d.lost[0][0].toString();
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(why.startsWith(c.says)) << why.toStdString();
    EXPECT_FALSE(d.driver.GrabbedFrameAgeMs().has_value());
    EXPECT_EQ(d.recovered.count(), 0);
  }
}

// A source whose first frame comes late (a queue holds the frames back for
// a second and a half), or never: the driver is asked to tell when the grab may
// go on, and tells from the event loop, never inside the call, once the frame
// came or the wait ran out; the thread serves its events meanwhile. A grab then
// takes the frame, or has none to take.
TEST(GstCaptureDriver, TheFirstFrameIsAwaitedWithoutHoldingTheEvents) {
  const struct {
    const char* name;
    QString source;
    int timeoutMs;
    int grab;  // what the grab gives once told
  } cases[] = {
      {"late", QStringLiteral("gst:videotestsrc is-live=true ! video/x-raw,framerate=25/1 ! "
                              "queue min-threshold-time=1500000000 max-size-time=0 max-size-buffers=0 max-size-bytes=0"),
       kPatienceMs, 1},
      {"never", QStringLiteral("gst:videotestsrc is-live=true ! video/x-raw,framerate=25/1 ! "
                               "queue min-threshold-time=3600000000000 max-size-time=0 max-size-buffers=0 max-size-bytes=0"),
       300, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d(c.source);
    d.driver.firstFrameTimeoutMs = c.timeoutMs;
    d.driver.staleFrameMs = kPatienceMs;
    d.driver.Connect(0);
    ASSERT_TRUE(d.driver.GrabWouldWait());
    int told = 0;
    d.driver.AwaitFirstFrame([&] { ++told; });
    EXPECT_EQ(told, 0) << "told inside the call";
    const testing::EventProbe events;
    ASSERT_TRUE(SpinUntil([&] { return events.AllServed(); }, kPatienceMs));
    EXPECT_EQ(told, 0) << "told before the frame came or the wait ran out";
    EXPECT_EQ(d.driver.FramesArrived(), 0u);
    ASSERT_TRUE(SpinUntil([&] { return told > 0; }, 2 * kPatienceMs));
    EXPECT_FALSE(d.driver.GrabWouldWait());
    EXPECT_EQ(d.driver.Grab(), c.grab);
    testing::Spin(100);
    EXPECT_EQ(told, 1);
  }
}

// A Disconnect drops the wait: the one who waited is never told.
TEST(GstCaptureDriver, ADisconnectDropsTheWaitForTheFirstFrame) {
  Driver d(QStringLiteral("gst:videotestsrc is-live=true ! video/x-raw,framerate=25/1"));
  d.driver.firstFrameTimeoutMs = 200;
  d.driver.Connect(0);
  ASSERT_TRUE(d.driver.GrabWouldWait());
  bool told = false;
  d.driver.AwaitFirstFrame([&] { told = true; });
  d.driver.Disconnect();
  d.driver.Connect(0);
  testing::Spin(600);
  EXPECT_FALSE(told);
}

}  // namespace
}  // namespace earsight
