/*
 * Sends the service manager short datagrams over a Unix socket. The constructor builds the address
 * from the environment and opens the socket; if either step fails, fd_ stays -1 and Ready,
 * Stopping and Status do nothing. Ready starts the ping timer and Stopping ends it.
 */
#include "ServiceNotifier.h"

#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <QString>

namespace earsight {

namespace {

// Whether WATCHDOG_PID, when set, names this process (not a parent's).
bool WatchdogIsOurs() {
  const QByteArray pid = qgetenv("WATCHDOG_PID");
  return pid.isEmpty() || pid.toLongLong() == static_cast<long long>(::getpid());
}

}  // namespace

ServiceNotifier::ServiceNotifier(QObject* parent) : QObject(parent) {
  const QByteArray socketName = qgetenv("NOTIFY_SOCKET");
  // The name must leave one byte of sun_path free: address_ starts zeroed, so that byte is the
  // path's terminator.
  if (socketName.isEmpty() || static_cast<size_t>(socketName.size()) >= sizeof address_.sun_path) return;
  if (socketName[0] != '/' && socketName[0] != '@') return;
  address_.sun_family = AF_UNIX;
  std::memcpy(address_.sun_path, socketName.constData(), static_cast<size_t>(socketName.size()));
  addressLength_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketName.size());
  // The length decides where an abstract name ends: "@abc" counts 4 bytes after the offset, while
  // the path "/abc" counts 5 with its terminator.
  if (socketName[0] == '@') address_.sun_path[0] = '\0';  // abstract: the name's length, no terminator
  else addressLength_ += 1;
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;

  bool numeric = false;
  const qlonglong usec = qgetenv("WATCHDOG_USEC").toLongLong(&numeric);
  if (numeric && usec > 0 && WatchdogIsOurs()) pingInterval_ = std::chrono::microseconds(usec / 2);
  pings_.setTimerType(Qt::PreciseTimer);
  // Half of a tiny limit would truncate to 0 ms, and a QTimer at 0 fires on each pass of the event
  // loop. Without a watchdog the 1 ms set here goes unused, as Ready starts the timer only for a
  // positive pingInterval_.
  pings_.setInterval(std::max(std::chrono::milliseconds(1),
                               std::chrono::duration_cast<std::chrono::milliseconds>(pingInterval_)));
  connect(&pings_, &QTimer::timeout, this, [this] { Send("WATCHDOG=1"); });
}

ServiceNotifier::~ServiceNotifier() {
  if (ready_) Stopping();
  if (fd_ >= 0) ::close(fd_);
}

void ServiceNotifier::Ready() {
  if (fd_ < 0) return;
  ready_ = true;
  Send("READY=1");
  if (pingInterval_.count() > 0) pings_.start();
}

void ServiceNotifier::Stopping() {
  if (fd_ < 0) return;
  ready_ = false;
  pings_.stop();
  Send("STOPPING=1");
}

void ServiceNotifier::Status(const QString& line) {
  if (fd_ < 0 || line == status_) return;
  status_ = line;
  // One line: a newline would start another assignment of the protocol.
  QString flat = line;
  flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
  Send("STATUS=" + flat.toUtf8());
}

void ServiceNotifier::Send(const QByteArray& message) {
  // The manager may be gone (a stop in progress): nothing to tell anyone then.
  [[maybe_unused]] const ssize_t sent =
      ::sendto(fd_, message.constData(), static_cast<size_t>(message.size()), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&address_), addressLength_);
}

}  // namespace earsight
