/*
 * Probes the X or Wayland server named by the environment by connecting to it and hanging up at
 * once, and words any failure as a phrase for the user. Throughout, an empty string means that
 * nothing stands in the way. The platform choice goes through a helper that maps a platform name
 * to its probe, and may end by writing QT_QPA_PLATFORM.
 */
#include "DisplayCheck.h"

#include <QByteArrayList>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstring>

namespace earsight {

namespace {

// `error` is the errno saved after the attempt and counts only for XCB_CONN_ERROR; zero there
// means that no system call left a reason, so a general phrase stands in.
QString ConnectionError(int code, int error) {
  switch (code) {
    case XCB_CONN_ERROR:
      return error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                        : QStringLiteral("the X server refused the connection");
    case XCB_CONN_CLOSED_PARSE_ERR: return QStringLiteral("not a valid display name");
    case XCB_CONN_CLOSED_INVALID_SCREEN: return QStringLiteral("the X server has no such screen");
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return QString::fromLocal8Bit(std::strerror(ENOMEM));
    default: return QStringLiteral("the X server closed the connection (xcb error %1)").arg(code);
  }
}

}  // namespace

QString XDisplayProblem(const QByteArray& display) {
  if (display.isEmpty()) return QStringLiteral("DISPLAY is not set");
  // Cleared so that a value left by an earlier call is not reported as the reason.
  errno = 0;
  int screen = 0;  // asked for, so that a screen the server lacks is an error too
  // xcb_connect does not return null on failure but a connection in an error state, which must be
  // asked for its code and still be disconnected.
  xcb_connection_t* connection = xcb_connect(display.constData(), &screen);
  const int error = errno;
  const int code = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  return code == 0 ? QString() : ConnectionError(code, error);
}

QString WaylandDisplayProblem(const QByteArray& display) {
  const QByteArray name = display.isEmpty() ? QByteArrayLiteral("wayland-0") : display;
  QByteArray path = name;
  // An absolute path needs no XDG_RUNTIME_DIR; "wayland-1" with /run/user/1000 becomes
  // /run/user/1000/wayland-1.
  if (!name.startsWith('/')) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return QStringLiteral("XDG_RUNTIME_DIR is not set");
    path = runtime + '/' + name;
  }
  sockaddr_un address{};
  // Equal length is refused too, as the zeroed array must keep one byte for the terminating NUL.
  if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return QStringLiteral("its socket's path is too long");
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // Saved before close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  return connected == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

namespace {

// Why `platform` cannot show windows here; empty when it can, or when it is
// not one the program knows how to ask.
QString PlatformProblem(const QByteArray& platform) {
  if (platform == "xcb") {
    const QByteArray display = qgetenv("DISPLAY");
    const QString problem = XDisplayProblem(display);
    if (problem.isEmpty()) return {};
    return QStringLiteral("cannot open the display \"%1\": %2").arg(QString::fromLocal8Bit(display), problem);
  }
  if (platform.startsWith("wayland")) {
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    const QString problem = WaylandDisplayProblem(display);
    if (problem.isEmpty()) return {};
    return QStringLiteral("cannot reach the Wayland display \"%1\": %2")
        .arg(display.isEmpty() ? QStringLiteral("wayland-0") : QString::fromLocal8Bit(display), problem);
  }
  return {};
}

}  // namespace

QString ChooseWindowPlatform() {
  const QByteArray listed = qgetenv("QT_QPA_PLATFORM");
  if (!listed.trimmed().isEmpty()) {
    // Qt takes the first of the list that starts.
    QString first;
    // An entry may carry options after a colon: "xcb:a=b" is asked as "xcb". One usable entry is
    // enough; if none is, the first one's problem is told.
    for (const QByteArray& entry : listed.split(';')) {
      const QString problem = PlatformProblem(entry.split(':').first().trimmed());
      if (problem.isEmpty()) return {};
      if (first.isEmpty()) first = problem;
    }
    return first;
  }
  const bool x = !qEnvironmentVariableIsEmpty("DISPLAY"), wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (!x && !wayland) return QStringLiteral("no display found (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset)");
  const QString xProblem = x ? PlatformProblem("xcb") : QString();
  const QString waylandProblem = wayland ? PlatformProblem("wayland") : QString();
  // An unset display also has an empty problem, so the flags tell "not asked" from "answers".
  const bool xWorks = x && xProblem.isEmpty(), waylandWorks = wayland && waylandProblem.isEmpty();
  if (xWorks && (waylandWorks || !wayland)) return {};  // whichever Qt takes answers
  // With both variables set and only X answering, this pins Qt to xcb, which might otherwise try
  // the dead Wayland display.
  if (xWorks) qputenv("QT_QPA_PLATFORM", "xcb");
  else if (waylandWorks) qputenv("QT_QPA_PLATFORM", "wayland");
  else return x ? xProblem : waylandProblem;
  return {};
}

}  // namespace earsight
