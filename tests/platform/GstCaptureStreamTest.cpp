// The GStreamer capture driver on a Motion-JPEG server on 127.0.0.1, as a
// phone's camera app serves one.
#include <gtest/gtest.h>

#include <signal.h>

#include "ProbedDriver.h"
#include "support/EventLoop.h"
#include "support/StreamServer.h"

namespace earsight {
namespace {

using State = GstCaptureDriver::SourceState;
using Driver = testing::ProbedDriver;
using testing::kPatienceMs;
using testing::SpinUntil;

// A phone's stream that freezes (its server stopped, the connection left open):
// no picture for staleFrameMs is a loss; when the server goes on, the stream
// is tried again and comes back.
TEST(GstCaptureDriver, AStreamThatFreezesIsLostAndComesBack) {
  testing::StreamServer server;
  ASSERT_TRUE(server.Start());
  Driver d(server.Url());
  d.driver.staleFrameMs = 500;
  d.driver.Connect(0);
  ASSERT_EQ(d.driver.Grab(), 1);
  EXPECT_EQ(d.driver.Source().kind, CaptureSource::Kind::HttpStream);
  ASSERT_EQ(::kill(static_cast<pid_t>(server.ProcessId()), SIGSTOP), 0);
  EXPECT_TRUE(SpinUntil([&] { return !d.GrabsAFrame(); }, kPatienceMs));
  ASSERT_EQ(d.lost.count(), 1);
  EXPECT_TRUE(d.lost[0][0].toString().startsWith(QLatin1String("no picture for"))) << d.lost[0][0].toString().toStdString();
  EXPECT_EQ(d.driver.State(), State::Lost);
  ASSERT_EQ(::kill(static_cast<pid_t>(server.ProcessId()), SIGCONT), 0);
  EXPECT_TRUE(SpinUntil([&] { return d.GrabsAFrame(); }, kPatienceMs));
  EXPECT_EQ(d.recovered.count(), 1);
  EXPECT_EQ(d.lost.count(), 1);
  EXPECT_EQ(d.driver.State(), State::Live);
}

}  // namespace
}  // namespace earsight
