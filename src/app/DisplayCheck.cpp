#include "DisplayCheck.h"

#include <QByteArrayList>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstring>

namespace earsight {

namespace {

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

// The first platform Qt would try, from QT_QPA_PLATFORM ("xcb", "wayland;xcb",
// "offscreen:fontengine=..."); empty when it is not set.
QByteArray ChosenPlatform() {
  return qgetenv("QT_QPA_PLATFORM").split(';').first().split(':').first().trimmed();
}

}  // namespace

QString XDisplayProblem(const QByteArray& display) {
  if (display.isEmpty()) return QStringLiteral("DISPLAY is not set");
  errno = 0;
  int screen = 0;  // asked for, so that a screen the server lacks is an error too
  xcb_connection_t* connection = xcb_connect(display.constData(), &screen);
  const int error = errno;
  const int code = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  return code == 0 ? QString() : ConnectionError(code, error);
}

QString WindowsUnavailableReason() {
  const QByteArray platform = ChosenPlatform();
  const QByteArray display = qgetenv("DISPLAY");
  const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (platform.isEmpty()) {
    if (display.isEmpty() && !wayland)
      return QStringLiteral("no display found (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset)");
    // In a Wayland session Qt may take Wayland, whatever becomes of DISPLAY.
    if (display.isEmpty() || wayland) return {};
  } else if (platform != "xcb") {
    return {};
  }
  const QString problem = XDisplayProblem(display);
  if (problem.isEmpty()) return {};
  return QStringLiteral("cannot open the display \"%1\": %2").arg(QString::fromLocal8Bit(display), problem);
}

}  // namespace earsight
