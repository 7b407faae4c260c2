#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMediaDevices>
#include <QStringList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "CaptureDriver.h"

class QCamera;
class QEventLoop;
class QMediaCaptureSession;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

namespace earsight {

// Where driver 0 takes its frames from: the first camera, or a video file or
// stream played as if it were a camera.
struct CaptureSource {
  enum class Kind { Camera, Media };
  Kind kind = Kind::Camera;
  QString location;  // file or URL for Media
  QString camera;    // Camera: index or name of the camera for driver 0; empty for the first
};

// The cameras there are, in the order an index counts them.
QStringList CameraNames();
// The index of a camera given by index or by name (exact, then case-insensitive
// prefix); -1 when there is no such camera. Empty means the first.
int FindCamera(const QString& choice, const QStringList& names);

// The capture window: a live preview of the driver's latest frame.
class CaptureWindow : public QWidget {
  Q_OBJECT
 public:
  explicit CaptureWindow(QWidget* parent);
  void ShowFrame(const QImage& frame);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage frame_;
};

// Capture driver over Qt Multimedia. Frames of another size are scaled to
// 352 x 288. A video file plays once from its start at each connection; after
// its end the last frame stays in view. A source that fails, disappears or stops delivering frames makes
// Grab return 0, so the caller falls back to its file.
class QtCaptureDriver : public QObject, public CaptureDriver {
  Q_OBJECT
 public:
  QtCaptureDriver(QWidget* parentWindow, CaptureSource source);
  ~QtCaptureDriver() override;

  bool CreateWindow() override;
  void DestroyWindow() override;
  void Connect(int driver) override;
  void Disconnect() override;
  int Grab() override;
  int Copy() override;
  bool TakeFrame(QImage& frame) override;

  // The window the capture window opens over, when it is made after the driver.
  void SetParentWindow(QWidget* parentWindow) { parentWindow_ = parentWindow; }
  // Takes effect at the next Connect.
  void SetSource(CaptureSource source) { source_ = std::move(source); }
  const CaptureSource& Source() const { return source_; }
  // Told once per connection when the source fails, disappears or goes quiet;
  // grabs then fall back to the file.
  std::function<void(const QString&)> OnSourceLost;

  static constexpr int kWidth = 352;
  static constexpr int kHeight = 288;
  // How long a grab waits for the first frame after connecting.
  int firstFrameTimeoutMs = 3000;
  // A live source that has sent nothing for this long counts as gone.
  int staleFrameMs = 2000;

 private:
  void OnFrame(const QVideoFrame& frame);
  void OnSourceError(const QString& message);
  void Lost(const QString& why);

  QPointer<QWidget> parentWindow_;
  QMediaDevices devices_;
  CaptureSource source_;
  QPointer<CaptureWindow> window_;
  std::unique_ptr<QVideoSink> sink_;
  std::unique_ptr<QCamera> camera_;
  std::unique_ptr<QMediaCaptureSession> session_;
  std::unique_ptr<QMediaPlayer> player_;
  QImage latest_;
  QElapsedTimer sinceFrame_;
  QImage grabbed_;
  QImage handedOver_;
  bool hasHandover_ = false;
  bool connected_ = false;
  bool failed_ = false;
  bool lostTold_ = false;
  QString cameraId_;
  QString lastError_;
  // Set while a grab waits for the first frame, so a failing source ends the wait.
  QEventLoop* firstFrameWait_ = nullptr;
};

}  // namespace earsight
