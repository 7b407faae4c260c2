// The capture driver trying a lost source again and again, as a run without
// end does for hours: each try gives back what it took (threads, file
// handles, memory), and a program out of file handles tells the loss and
// goes on trying.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdio>
#include <optional>
#include <string>

#include "GstClosedPort.h"
#include "ProbedDriver.h"
#include "capture/SourceFailure.h"
#include "support/EventLoop.h"
#include "support/StreamServer.h"

namespace earsight {
namespace {

using Driver = testing::ProbedDriver;
using State = GstCaptureDriver::SourceState;
using testing::kPatienceMs;
using testing::SpinUntil;

// What this process holds. The memory is counted after the allocator gave back
// what it keeps freed (a frame of megabytes, freed, may otherwise stay counted).
struct Holdings {
  int threads = 0;
  int files = 0;
  long long rssKiB = 0;
};

Holdings Now() {
  ::malloc_trim(0);
  Holdings now;
  now.threads = static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
  now.files = static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmRSS:")) now.rssKiB = line.mid(6).trimmed().split(' ').first().toLongLong();
  return now;
}

// Tries until the driver has made this many pipelines, then disconnects and
// waits until every one of them is taken down; what the process holds then.
std::optional<Holdings> AfterTries(Driver& d, uint64_t tries) {
  d.driver.Connect(0);
  // Grabs are what notice a stream that sends nothing more.
  const bool tried = SpinUntil([&] {
    d.driver.Grab();
    return d.driver.PipelinesMade() >= tries;
  }, 4 * kPatienceMs);
  d.driver.Disconnect();
  if (!tried || !SpinUntil([&] { return d.driver.PipelinesStopping() == 0; }, kPatienceMs)) return std::nullopt;
  return Now();
}

// Sources that never come back, each tried again many times: a closed port
// (each try refused at once), a server that sends one frame and then nothing
// on a connection it keeps open, one that sends a frame without a length and
// then bytes without end. After a warm-up, the tries that follow leave the
// threads, the file handles and the memory as they were: a leak of one thread
// or handle a try, or of a frame's worth of memory a try, is far beyond the
// margins.
TEST(GstCaptureDriver, TriesGiveBackWhatTheyTook) {
  // The memory's margin: where each try gathers a frame of kMaxFrameBytes, the
  // allocator may keep a few of them after they are freed.
  constexpr long long kFrameKiB = static_cast<long long>(kMaxFrameBytes / 1024);
  const struct {
    const char* name;
    const char* fault;  // null: a closed port
    uint64_t warmUp, tries;
    long long rssMarginKiB;
  } cases[] = {
      {"closed port", nullptr, 20, 200, 4 * 1024},
      {"stalls after one frame", "stall", 10, 60, 4 * 1024},
      {"frame without a length", "no-length", 5, 60, 6 * kFrameKiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ClosedPort closed;
    std::optional<testing::StreamServer> server;
    QString url = closed.Url();
    if (c.fault != nullptr) {
      server.emplace(testing::StreamServer::Kind::HttpMjpeg, QLatin1String(c.fault));
      ASSERT_TRUE(server->Start());
      url = server->Url();
    }
    Driver d(url);
    d.driver.retryPauseMs = 0;
    d.driver.staleFrameMs = 200;
    const std::optional<Holdings> before = AfterTries(d, c.warmUp);
    ASSERT_TRUE(before.has_value()) << "the warm-up's tries were made and taken down";
    const std::optional<Holdings> after = AfterTries(d, c.warmUp + c.tries);
    ASSERT_TRUE(after.has_value()) << "the tries were made and taken down";
    std::printf("[ figure ] %s: %llu tries: threads %d -> %d, file handles %d -> %d, RSS %lld -> %lld KiB\n", c.name,
                static_cast<unsigned long long>(c.tries), before->threads, after->threads, before->files, after->files,
                before->rssKiB, after->rssKiB);
    EXPECT_LE(after->threads, before->threads + 4);
    EXPECT_LE(after->files, before->files + 4);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back (its quarantine, a quarter of a
    // gigabyte): the memory is measured in the builds without it.
    EXPECT_LE(after->rssKiB, before->rssKiB + c.rssMarginKiB);
#endif
  }
}

// With too few file handles left for a try, the try is not made (the network
// library aborts the program when it cannot make its wake-up pipe): the loss
// is told in the program's words, and once handles are free again the next
// try brings the stream back.
TEST(GstCaptureDriver, WithoutFileHandlesTheSourceIsLostAndTriedAgain) {
  testing::StreamServer server;
  ASSERT_TRUE(server.Start());
  Driver d(server.Url());
  d.driver.retryPauseMs = 50;
  rlimit usual{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &usual), 0);
  rlimit scarce = usual;
  scarce.rlim_cur = static_cast<rlim_t>(Now().files + 4);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &scarce), 0);
  d.driver.Connect(0);
  const bool lost = SpinUntil([&] { return d.lost.count() > 0; }, kPatienceMs);
  // Tries meanwhile fail as the first did, without news.
  testing::Spin(300);
  const int lossesWhileScarce = static_cast<int>(d.lost.count());
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lossesWhileScarce, 1);
  EXPECT_EQ(d.lost[0][0].toString(), QStringLiteral("the program has too many files open to read the source"));
  EXPECT_EQ(d.driver.State(), State::Lost);
  EXPECT_TRUE(SpinUntil([&] { return d.GrabsAFrame(); }, kPatienceMs));
  EXPECT_EQ(d.recovered.count(), 1);
}

}  // namespace
}  // namespace earsight
