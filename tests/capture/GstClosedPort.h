/*
 * Holds a bound socket from construction to destruction, so no other server can take the port
 * while a test uses its URL.
 */
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>

namespace earsight::testing {

// A port on 127.0.0.1 that refuses every connection: bound, never listening.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in the address is still zero, so bind lets the kernel pick a free one, and
    // getsockname reads back which.
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~ClosedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Port() const { return port_; }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/video.mjpg").arg(port_); }

 private:
  int fd_ = -1;
  // In host byte order; stays 0 if a socket call failed.
  int port_ = 0;
};

}  // namespace earsight::testing
