#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

namespace earsight {

// What the service manager (systemd, a unit of Type=notify) is told: ready,
// alive, stopping, and a line of status that `systemctl status` shows;
// datagrams to the socket NOTIFY_SOCKET names (a path, or "@name" in the
// abstract namespace). Without that variable it says nothing.
//
// Alive (the watchdog) is said at half of WATCHDOG_USEC, from a timer on the
// thread that made this: that is to be the thread of the program's event loop,
// so a loop that hangs stops the pings, and the manager restarts the program.
class ServiceNotifier : public QObject {
  Q_OBJECT

 public:
  explicit ServiceNotifier(QObject* parent = nullptr);
  // Says stopping, if it said ready and nothing since.
  ~ServiceNotifier() override;

  // Whether a service manager listens.
  bool Listened() const { return fd_ >= 0; }
  // The pings' interval; zero when the manager keeps no watchdog for this process.
  std::chrono::microseconds PingInterval() const { return pingInterval_; }

  // Start-up is done; the watchdog's pings begin.
  void Ready();
  // On the way out; no more pings.
  void Stopping();
  // What the program is doing, in a line; said when it differs from the last.
  void Status(const QString& line);

 private:
  void Send(const QByteArray& message);

  int fd_ = -1;
  sockaddr_un address_{};
  socklen_t addressLength_ = 0;
  std::chrono::microseconds pingInterval_{0};
  QTimer pings_;
  bool ready_ = false;
  QString status_;
};

}  // namespace earsight
