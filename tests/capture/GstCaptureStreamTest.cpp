// The GStreamer capture driver on a Motion-JPEG server on 127.0.0.1, as a
// phone's camera app serves one.
#include <gtest/gtest.h>

#include <signal.h>

#include <QElapsedTimer>
#include <cstdio>
#include <string>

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
  ASSERT_EQ(d.GrabWhenReady(), 1);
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

// Each kind of stream the street meets, frozen and resumed, and stopped and
// started again on its port (a phone's app closed and reopened): told lost
// once, told back once, and back within three seconds of the server's return.
TEST(GstCaptureDriver, EveryStreamThatReturnsIsBackWithinThreeSeconds) {
  using Kind = testing::StreamServer::Kind;
  enum class Outage { Frozen, Restarted };
  const struct {
    const char* name;
    Kind server;
    bool asPipeline;  // the same stream through a "gst:" description of its own
  } streams[] = {{"HTTP", Kind::HttpMjpeg, false}, {"RTSP", Kind::RtspH264, false}, {"gst:", Kind::HttpMjpeg, true}};
  for (const auto& stream : streams) {
    for (const Outage outage : {Outage::Frozen, Outage::Restarted}) {
      SCOPED_TRACE(std::string(stream.name) + (outage == Outage::Frozen ? " frozen" : " restarted"));
      testing::StreamServer server(stream.server);
      ASSERT_TRUE(server.Start());
      const QString source = stream.asPipeline ? QStringLiteral("gst:souphttpsrc is-live=true retries=0 location=") +
                                                     server.Url() +
                                                     QStringLiteral(" ! multipartdemux single-stream=true ! jpegdec")
                                               : server.Url();
      Driver d(source);
      d.driver.Connect(0);
      ASSERT_TRUE(SpinUntil([&] { return d.GrabsAFrame(); }, kPatienceMs));
      const auto pid = static_cast<pid_t>(server.ProcessId());
      if (outage == Outage::Frozen) ASSERT_EQ(::kill(pid, SIGSTOP), 0);
      else server.Stop();
      ASSERT_TRUE(SpinUntil([&] { return !d.GrabsAFrame(); }, kPatienceMs));
      ASSERT_TRUE(SpinUntil([&] { return d.lost.count() > 0; }, kPatienceMs));
      // Down a while, as a phone's app is: more than a few tries fail.
      testing::Spin(3000);
      EXPECT_EQ(d.driver.State(), State::Lost);
      if (outage == Outage::Frozen) ASSERT_EQ(::kill(pid, SIGCONT), 0);
      else ASSERT_TRUE(server.Start());
      QElapsedTimer back;
      back.start();
      ASSERT_TRUE(SpinUntil([&] { return d.recovered.count() > 0; }, kPatienceMs));
      const qint64 ms = back.elapsed();
      std::printf("[ figure ] %s %s: back %lld ms after the server\n", stream.name,
                  outage == Outage::Frozen ? "frozen" : "restarted", ms);
      EXPECT_LE(ms, 3000);
      EXPECT_TRUE(SpinUntil([&] { return d.GrabsAFrame(); }, kPatienceMs));
      EXPECT_EQ(d.lost.count(), 1);
      EXPECT_EQ(d.recovered.count(), 1);
    }
  }
}

}  // namespace
}  // namespace earsight
