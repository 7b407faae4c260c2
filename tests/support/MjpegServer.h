#pragma once

#include <QProcess>
#include <QString>

namespace earsight::testing {

// A Motion-JPEG camera on 127.0.0.1 (mjpeg_server.py beside this file), serving
// the demo video's frames looped at 10 frames a second. Stopped, it can be
// started again on the same port, as a phone app that is closed and reopened.
class MjpegServer {
 public:
  MjpegServer();
  ~MjpegServer();

  // False when it did not come up; Url() is then empty.
  bool Start();
  void Stop();
  // The stream's URL, kept across a Stop.
  const QString& Url() const { return url_; }
  qint64 ProcessId() const { return process_.processId(); }

 private:
  QProcess process_;
  QString url_;
  int port_ = 0;  // 0 until the first start has chosen one
};

}  // namespace earsight::testing
