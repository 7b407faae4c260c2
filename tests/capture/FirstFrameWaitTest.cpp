// A session on the GStreamer driver whose source brings its first frame late,
// or never: the click returns at once, the thread serves its events, and the
// click goes on when the frame came or the wait ran out.
#include <gtest/gtest.h>

#include "ProbedDriver.h"
#include "support/EventLoop.h"
#include "support/SessionParts.h"

namespace earsight {
namespace {

using testing::kPatienceMs;
using testing::SpinUntil;

// A live test pattern held back by a queue until this much of it has come.
QString HeldBack(const char* nanoseconds) {
  return QStringLiteral("gst:videotestsrc is-live=true ! video/x-raw,framerate=25/1 ! queue min-threshold-time=%1 "
                        "max-size-time=0 max-size-buffers=0 max-size-bytes=0")
      .arg(QLatin1String(nanoseconds));
}

TEST(FirstFrameWait, AOnceGoesOnWhenItsSourcesFirstFrameCameOrTheWaitRanOut) {
  const struct {
    const char* name;
    QString source;
    int timeoutMs;
    bool fallback;
  } cases[] = {
      {"late", HeldBack("1500000000"), kPatienceMs, false},
      {"never", HeldBack("3600000000000"), 500, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SessionParts parts;
    GstCaptureDriver driver(SourceFromArgument(c.source));
    driver.firstFrameTimeoutMs = c.timeoutMs;
    driver.staleFrameMs = kPatienceMs;
    Session session(parts.Options(driver));
    session.SetMode(AnalysisMode::Birds);
    int clicks = 0, grabs = 0;
    QObject::connect(&session, &Session::clickDone, [&] { ++clicks; });
    QObject::connect(&session, &Session::frameGrabbed, [&] { ++grabs; });

    ASSERT_TRUE(session.Guarded([&] { session.Button2Click(); }));
    ASSERT_TRUE(session.HandlerWaiting());
    const testing::EventProbe events;
    ASSERT_TRUE(SpinUntil([&] { return events.AllServed(); }, kPatienceMs));
    EXPECT_EQ(grabs + clicks, 0) << "the Once went on before its frame came";
    ASSERT_TRUE(SpinUntil([&] { return !session.HandlerWaiting(); }, 2 * kPatienceMs));
    EXPECT_EQ(grabs, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(session.frames().LastGrab().fallback, c.fallback);
    EXPECT_TRUE(parts.messages.errors.isEmpty()) << parts.messages.errors.join(' ').toStdString();
    EXPECT_EQ(session.State().once, OnceState::Ready) << "the sweep's Once is over";
    EXPECT_EQ(driver.State(), GstCaptureDriver::SourceState::Disconnected);
  }
}

}  // namespace
}  // namespace earsight
