/*
 * Runs the Python camera script as a child process and learns its address from the first line it
 * prints. The first start passes port 0; the port found in that line is kept and passed to later
 * starts, so the address stays the same.
 */
#include "MjpegServer.h"

#include <QUrl>

namespace earsight::testing {

MjpegServer::MjpegServer() { process_.setProcessChannelMode(QProcess::ForwardedErrorChannel); }

MjpegServer::~MjpegServer() { Stop(); }

bool MjpegServer::Start() {
  process_.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(EARSIGHT_SOURCE_DIR "/tests/support/mjpeg_server.py"), QStringLiteral("--video"),
                  QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/demo-tram.avi"), QStringLiteral("--port"),
                  QString::number(port_)});
  if (!process_.waitForStarted(30000)) return false;
  // Output can arrive in pieces, so this waits for a whole line; it gives up when a wait brings no
  // data.
  while (!process_.canReadLine())
    if (!process_.waitForReadyRead(60000)) return false;
  url_ = QString::fromUtf8(process_.readLine()).trimmed();
  port_ = QUrl(url_).port();
  return port_ > 0;
}

void MjpegServer::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(10000)) {
    process_.kill();
    process_.waitForFinished(10000);
  }
}

}  // namespace earsight::testing
