#pragma once

#include <QProcess>
#include <QString>

namespace earsight::testing {

// A live stream of the demo video on 127.0.0.1, as a phone app or an IP camera
// serves one, looped at the video's own 10 frames a second by a server of
// tests/fixtures: Motion-JPEG over HTTP (mjpeg-server.py), or RTSP carrying
// H.264 or Motion-JPEG (rtsp-server).
// Stopped, it can be started again on the same port, as an app that is closed
// and reopened. An HTTP server may serve a broken stream instead (a fault of
// mjpeg-server.py: "stall", "no-length", "redirect", "reset").
class StreamServer {
 public:
  enum class Kind { HttpMjpeg, RtspH264, RtspMjpeg };

  explicit StreamServer(Kind kind = Kind::HttpMjpeg, QString fault = {});
  ~StreamServer();
  StreamServer(const StreamServer&) = delete;
  StreamServer& operator=(const StreamServer&) = delete;

  // False when it did not come up; Url() is then empty.
  bool Start();
  void Stop();
  // The stream's URL, kept across a Stop.
  const QString& Url() const { return url_; }
  qint64 ProcessId() const { return process_.processId(); }

 private:
  Kind kind_;
  QString fault_;
  QProcess process_;
  QString url_;
  int port_ = 0;  // 0 until the first start has chosen one
};

}  // namespace earsight::testing
