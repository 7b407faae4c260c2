#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "settings/ServiceNotifier.h"
#include "support/EventLoop.h"

namespace earsight {
namespace {

// The service manager's end: a datagram socket at a path or an abstract name,
// named to the notifier through NOTIFY_SOCKET for the life of this object.
class ServiceManager {
 public:
  explicit ServiceManager(bool abstract) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string name = abstract ? "@earsight-test-" + std::to_string(::getpid()) + "-" + std::to_string(++made_)
                                : dir_.filePath(QStringLiteral("notify")).toStdString();
    std::memcpy(address.sun_path, name.data(), name.size());
    socklen_t length = offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1);
    if (abstract) address.sun_path[0] = '\0';
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0;
    qputenv("NOTIFY_SOCKET", QByteArray::fromStdString(name));
  }
  ~ServiceManager() {
    ::close(fd_);
    qunsetenv("NOTIFY_SOCKET");
    qunsetenv("WATCHDOG_USEC");
    qunsetenv("WATCHDOG_PID");
  }
  bool Bound() const { return bound_; }

  // What arrived since the last call.
  std::vector<std::string> Received() {
    std::vector<std::string> messages;
    char buffer[256];
    for (ssize_t got; (got = ::recv(fd_, buffer, sizeof buffer, 0)) >= 0;) messages.emplace_back(buffer, size_t(got));
    return messages;
  }

 private:
  static inline int made_ = 0;
  QTemporaryDir dir_;
  int fd_ = -1;
  bool bound_ = false;
};

int Count(const std::vector<std::string>& messages, const std::string& message) {
  return static_cast<int>(std::count(messages.begin(), messages.end(), message));
}

// Ready, then pings at half the watchdog's time while the event loop runs,
// none while it is blocked, and stopping at the end.
TEST(ServiceNotifier, ReadyPingsWhileTheLoopRunsAndStopping) {
  for (const bool abstract : {false, true}) {
    SCOPED_TRACE(abstract ? "abstract socket" : "socket at a path");
    ServiceManager manager(abstract);
    ASSERT_TRUE(manager.Bound());
    qputenv("WATCHDOG_USEC", "200000");
    qputenv("WATCHDOG_PID", QByteArray::number(::getpid()));
    std::vector<std::string> received;
    {
      ServiceNotifier notifier;
      ASSERT_TRUE(notifier.Listened());
      EXPECT_EQ(notifier.PingInterval(), std::chrono::microseconds(100000));
      testing::Spin(250);
      EXPECT_TRUE(manager.Received().empty()) << "nothing before start-up is done";
      notifier.Ready();
      ASSERT_TRUE(testing::SpinUntil(
          [&] {
            const std::vector<std::string> more = manager.Received();
            received.insert(received.end(), more.begin(), more.end());
            return Count(received, "WATCHDOG=1") >= 2;
          },
          20000));
      ASSERT_FALSE(received.empty());
      EXPECT_EQ(received.front(), "READY=1");
      EXPECT_EQ(Count(received, "READY=1"), 1);

      // The event loop hangs for several intervals: no pings.
      manager.Received();
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      EXPECT_TRUE(manager.Received().empty());
      // It runs again: so do the pings.
      EXPECT_TRUE(testing::SpinUntil([&] { return Count(manager.Received(), "WATCHDOG=1") >= 1; }, 20000));
      notifier.Stopping();
      EXPECT_EQ(manager.Received(), std::vector<std::string>{"STOPPING=1"});
      testing::Spin(350);
      EXPECT_TRUE(manager.Received().empty()) << "no pings after stopping";
    }
    EXPECT_TRUE(manager.Received().empty()) << "stopping is said once";
  }
}

// What the environment asks for, and what the manager hears: ready and
// stopping always (the end says stopping by itself), pings only with a
// watchdog for this process.
TEST(ServiceNotifier, TheEnvironmentDecidesWhatIsSaid) {
  const struct {
    const char* name;
    const char* watchdogUsec;  // null: unset
    bool otherPid;
    bool pings;
  } cases[] = {
      {"no watchdog", nullptr, false, false},
      {"a watchdog", "100000", false, true},
      {"another process's watchdog", "100000", true, false},
      {"a watchdog time that is no number", "soon", false, false},
      {"no watchdog time", "0", false, false},
  };
  for (const auto& c : cases) {
    ServiceManager manager(false);
    ASSERT_TRUE(manager.Bound());
    if (c.watchdogUsec != nullptr) qputenv("WATCHDOG_USEC", c.watchdogUsec);
    if (c.otherPid) qputenv("WATCHDOG_PID", QByteArray::number(::getpid() + 1));
    std::vector<std::string> received;
    {
      ServiceNotifier notifier;
      notifier.Ready();
      testing::SpinUntil(
          [&] {
            const std::vector<std::string> more = manager.Received();
            received.insert(received.end(), more.begin(), more.end());
            return Count(received, "WATCHDOG=1") >= 2;
          },
          c.pings ? 20000 : 300);
    }
    const std::vector<std::string> rest = manager.Received();
    received.insert(received.end(), rest.begin(), rest.end());
    ASSERT_GE(received.size(), 2u) << c.name;
    EXPECT_EQ(received.front(), "READY=1") << c.name;
    EXPECT_EQ(received.back(), "STOPPING=1") << c.name;
    EXPECT_EQ(Count(received, "WATCHDOG=1") >= 2, c.pings) << c.name;
    EXPECT_EQ(received.size(), 2u + Count(received, "WATCHDOG=1")) << c.name;
  }
}

// The status line: said when it changes, once for each change, on one line.
TEST(ServiceNotifier, TheStatusIsSaidWhenItChanges) {
  ServiceManager manager(false);
  ASSERT_TRUE(manager.Bound());
  ServiceNotifier notifier;
  notifier.Ready();
  notifier.Status(QStringLiteral("Waiting for the sound server"));
  notifier.Status(QStringLiteral("Waiting for the sound server"));
  notifier.Status(QStringLiteral("Playing; source lost,\nusing the fallback picture"));
  notifier.Status(QStringLiteral("Playing"));
  EXPECT_EQ(manager.Received(), (std::vector<std::string>{"READY=1", "STATUS=Waiting for the sound server",
                                                          "STATUS=Playing; source lost, using the fallback picture",
                                                          "STATUS=Playing"}));
}

// Started by hand, not by a service manager: nothing is sent anywhere, even
// with a socket about that would take it.
TEST(ServiceNotifier, WithoutNotifySocketNothingIsSaid) {
  for (const char* socketName : std::initializer_list<const char*>{"", "relative/path", nullptr}) {
    ServiceManager manager(false);
    if (socketName == nullptr) qunsetenv("NOTIFY_SOCKET");
    else qputenv("NOTIFY_SOCKET", socketName);
    qputenv("WATCHDOG_USEC", "100000");
    {
      ServiceNotifier notifier;
      EXPECT_FALSE(notifier.Listened());
      notifier.Ready();
      testing::Spin(250);
      notifier.Stopping();
    }
    EXPECT_TRUE(manager.Received().empty());
  }
}

}  // namespace
}  // namespace earsight
