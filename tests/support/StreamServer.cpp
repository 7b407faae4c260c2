/*
 * Starts a fixture server as a child process and learns the stream's URL from the first line it
 * prints. The port in that URL is remembered and passed to the next start, which is how a stopped
 * stream comes back at the same place.
 */
#include "StreamServer.h"

#include <sys/prctl.h>

#include <csignal>

#include <QUrl>

namespace earsight::testing {

StreamServer::StreamServer(Kind kind, QString fault) : kind_(kind), fault_(std::move(fault)) {
  // Only the error channel is passed on to the test's output; standard output stays readable here
  // for the URL line.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // A test that dies without its destructors (a sanitizer's halt, a crash)
  // takes the server along: one left running would hold CTest's output open.
  process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

StreamServer::~StreamServer() { Stop(); }

bool StreamServer::Start() {
  const QString demo = QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/demo-tram.avi");
  const QStringList port = {QStringLiteral("--port"), QString::number(port_)};
  if (kind_ == Kind::HttpMjpeg) {
    const QStringList fault = fault_.isEmpty() ? QStringList() : QStringList{QStringLiteral("--fault"), fault_};
    process_.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{QStringLiteral(EARSIGHT_SOURCE_DIR "/tests/fixtures/mjpeg-server.py"),
                               QStringLiteral("--video"), demo} + port + fault);
  } else {
    const QString codec = kind_ == Kind::RtspH264 ? QStringLiteral("h264") : QStringLiteral("mjpeg");
    process_.start(QStringLiteral(EARSIGHT_RTSP_SERVER),
                   QStringList{QStringLiteral("--codec"), codec, QStringLiteral("--video"), demo} + port);
  }
  url_.clear();
  if (!process_.waitForStarted(30000)) return false;
  // Output may arrive in pieces, so this waits for a whole line; it gives up when the server ends
  // or is silent for 60 seconds.
  while (!process_.canReadLine())
    if (!process_.waitForReadyRead(60000)) return false;
  const QString url = QString::fromUtf8(process_.readLine()).trimmed();
  // QUrl gives -1 for a missing port, so a line that is no such URL fails the start and leaves
  // url_ empty.
  if (QUrl(url).port() <= 0) return false;
  url_ = url;
  port_ = QUrl(url).port();
  return true;
}

void StreamServer::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(10000)) {
    process_.kill();
    process_.waitForFinished(10000);
  }
}

}  // namespace earsight::testing
