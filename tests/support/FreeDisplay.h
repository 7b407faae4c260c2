#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

namespace earsight::testing {

// An X display name (":N") that no server listens on: neither its socket, in
// the file system or the abstract namespace, nor its lock file exists.
inline QString FreeDisplay() {
  QFile table(QStringLiteral("/proc/net/unix"));
  const QByteArray sockets = table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
  for (int n = 99; n < 400; ++n) {
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
    if (QFileInfo::exists(socket) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
        sockets.contains((socket + QLatin1Char('\n')).toLatin1()))
      continue;
    return QStringLiteral(":%1").arg(n);
  }
  return {};
}

}  // namespace earsight::testing
