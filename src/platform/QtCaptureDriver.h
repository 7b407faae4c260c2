#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "CaptureDriver.h"

class QCamera;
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
};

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

  static constexpr int kWidth = 352;
  static constexpr int kHeight = 288;
  // How long a grab waits for the first frame after connecting.
  int firstFrameTimeoutMs = 3000;
  // A live source that has sent nothing for this long counts as gone.
  int staleFrameMs = 2000;

 private:
  void OnFrame(const QVideoFrame& frame);
  void OnSourceError(const QString& message);

  QPointer<QWidget> parentWindow_;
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
  QString lastError_;
};

}  // namespace earsight
