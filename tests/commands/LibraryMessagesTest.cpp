// The libraries that print to stderr themselves are muted around their calls,
// on whatever thread makes them; a line of the program's own, printed from
// another thread meanwhile, must still arrive.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QFile>
#include <QTemporaryFile>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "commands/LibraryMessages.h"

namespace earsight {
namespace {

// Waits, yielding, until the condition holds; false after a generous limit.
template <typename Condition>
bool AwaitOnThisThread(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(LibraryMessages, AMutedLibraryIsNotHeardAndAnotherThreadsLineStillArrives) {
  QTemporaryFile capture;
  ASSERT_TRUE(capture.open());
  std::fflush(stderr);
  const int savedStderr = ::dup(STDERR_FILENO);
  ASSERT_GE(savedStderr, 0);
  ::dup2(capture.handle(), STDERR_FILENO);
  SilenceLibraryMessages();

  // Round k: this thread mutes, lets the other thread print "ours k" while it
  // is muted, prints "library k" as a library would, and ends the muting.
  constexpr int kRounds = 50;
  std::atomic<int> asked{0}, trying{0}, printed{0};
  std::thread ours([&] {
    for (int k = 1; k <= kRounds; ++k) {
      if (!AwaitOnThisThread([&] { return asked.load() >= k; })) return;
      trying = k;
      std::fprintf(stderr, "ours %d\n", k);
      printed = k;
    }
  });
  bool inTime = true;
  for (int k = 1; k <= kRounds && inTime; ++k) {
    {
      const LibraryOutputMuted library;
      asked = k;
      inTime = AwaitOnThisThread([&] { return trying.load() >= k; });
      std::fprintf(stderr, "library %d\n", k);
    }
    inTime = inTime && AwaitOnThisThread([&] { return printed.load() >= k; });
  }
  asked = kRounds;
  ours.join();
  std::fflush(stderr);
  ::dup2(savedStderr, STDERR_FILENO);
  ::close(savedStderr);
  qInstallMessageHandler(nullptr);
  ASSERT_TRUE(inTime);

  QFile written(capture.fileName());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray text = written.readAll();
  QByteArray expected;
  for (int k = 1; k <= kRounds; ++k) expected += "ours " + QByteArray::number(k) + "\n";
  EXPECT_EQ(text.toStdString(), expected.toStdString());
}

}  // namespace
}  // namespace earsight
