/*
 * Feeds a camera or a media file into one video sink and serves its frames on request. OnFrame
 * keeps the newest picture in latest_; Grab moves it to grabbed_ and the preview window, Copy
 * moves that to handedOver_, and TakeFrame gives it out once. Connect must come before Grab, and
 * starts by undoing any earlier connection. Errors from either kind of source meet in
 * OnSourceError, after which grabs return 0 until the next Connect.
 */
#include "QtCaptureDriver.h"

#include <QCamera>
#include <QCoreApplication>
#include <QCameraDevice>
#include <QEventLoop>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <cstdio>

namespace earsight {

CaptureWindow::CaptureWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CaptureWindow"));
  setWindowTitle(QStringLiteral("My Own Capture Window"));
  setAccessibleName(QStringLiteral("My Own Capture Window"));
  setGeometry(0, 0, QtCaptureDriver::kWidth, QtCaptureDriver::kHeight);
}

void CaptureWindow::ShowFrame(const QImage& frame) {
  frame_ = frame;
  update();
}

void CaptureWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (frame_.isNull()) painter.fillRect(rect(), Qt::black);
  else painter.drawImage(0, 0, frame_);
}

QStringList CameraNames() {
  QStringList names;
  for (const QCameraDevice& camera : QMediaDevices::videoInputs()) names << camera.description();
  return names;
}

// An empty choice means the first camera, a number is an index, and other text is matched as a
// full name, then as a prefix in any case. With "USB Cam" and "Front", "1" gives 1, "usb" gives 0,
// and "5" gives -1, because a number is not tried as a name.
int FindCamera(const QString& choice, const QStringList& names) {
  if (choice.isEmpty()) return names.isEmpty() ? -1 : 0;
  bool isIndex = false;
  const int index = choice.toInt(&isIndex);
  if (isIndex) return index >= 0 && index < names.size() ? index : -1;
  const int exact = names.indexOf(choice);
  if (exact >= 0) return exact;
  for (int i = 0; i < names.size(); ++i)
    if (names[i].startsWith(choice, Qt::CaseInsensitive)) return i;
  return -1;
}

QtCaptureDriver::QtCaptureDriver(QWidget* parentWindow, CaptureSource source)
    : parentWindow_(parentWindow), source_(std::move(source)) {}

QtCaptureDriver::~QtCaptureDriver() {
  Disconnect();
  DestroyWindow();
}

bool QtCaptureDriver::CreateWindow() {
  if (parentWindow_.isNull()) return false;
  // Calling this again shows and raises the existing window instead of making a second one.
  if (window_.isNull()) window_ = new CaptureWindow(parentWindow_);
  window_->show();
  window_->raise();
  return true;
}

void QtCaptureDriver::DestroyWindow() {
  if (!window_.isNull()) delete window_.data();
}

void QtCaptureDriver::Connect(int driver) {
  Disconnect();
  failed_ = false;
  lostTold_ = false;
  latest_ = QImage();
  sink_ = std::make_unique<QVideoSink>();
  connect(sink_.get(), &QVideoSink::videoFrameChanged, this, &QtCaptureDriver::OnFrame);
  if (source_.kind == CaptureSource::Kind::Media) {
    player_ = std::make_unique<QMediaPlayer>();
    player_->setVideoOutput(sink_.get());
    connect(player_.get(), &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { OnSourceError(text); });
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
      if (status != QMediaPlayer::InvalidMedia) return;
      // Invalid media may come without an error text, so a general reason stands in. If
      // errorOccurred reports the same failure, lostTold_ keeps the owner from being told twice.
      const QString why = player_->errorString();
      OnSourceError(why.isEmpty() ? QStringLiteral("the media cannot be played") : why);
    });
    // A location without a scheme is taken as a file name, not as a web address.
    const QUrl url = QUrl::fromUserInput(source_.location, QString(), QUrl::AssumeLocalFile);
    player_->setSource(url);
    player_->play();
  } else {
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    // Driver 0 is the chosen camera; the others count on from it.
    const int chosen = FindCamera(source_.camera, CameraNames());
    // With the chosen camera at index 1, driver 0 opens camera 1 and driver 1 opens camera 2. A
    // choice that was not found stays -1, so that adding the driver number cannot turn it into a
    // valid index.
    const int index = chosen < 0 ? -1 : chosen + driver;
    if (driver < 0 || index < 0 || index >= cameras.size()) {
      failed_ = true;  // no such driver: grabs fail and fall back
      if (!source_.camera.isEmpty()) Lost(QStringLiteral("camera %1 not found").arg(source_.camera));
      return;
    }
    cameraId_ = QString::fromLatin1(cameras[index].id());
    camera_ = std::make_unique<QCamera>(cameras[index]);
    session_ = std::make_unique<QMediaCaptureSession>();
    session_->setCamera(camera_.get());
    session_->setVideoSink(sink_.get());
    connect(camera_.get(), &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString& text) { OnSourceError(text); });
    connect(camera_.get(), &QCamera::activeChanged, this, [this](bool active) {
      if (!active && connected_) OnSourceError(QStringLiteral("the camera stopped"));
    });
    camera_->start();
    // A camera unplugged mid-run leaves the list of video inputs.
    connect(&devices_, &QMediaDevices::videoInputsChanged, camera_.get(), [this] {
      for (const QCameraDevice& camera : QMediaDevices::videoInputs())
        if (QString::fromLatin1(camera.id()) == cameraId_) return;
      OnSourceError(QStringLiteral("the camera was disconnected"));
    });
  }
  connected_ = true;
}

void QtCaptureDriver::Disconnect() {
  // Cleared first, because stopping the camera makes it inactive, and the activeChanged handler
  // would report that as a failure while connected_ is still true.
  connected_ = false;
  if (camera_) camera_->stop();
  if (player_) player_->stop();
  // The session and the player both refer to the sink, so it is released last.
  session_.reset();
  camera_.reset();
  player_.reset();
  sink_.reset();
  latest_ = QImage();
}

void QtCaptureDriver::OnSourceError(const QString& message) {
  if (!failed_) std::fprintf(stderr, "earsight: capture source failed: %s\n", qPrintable(message));
  // Set before the wait is ended, so that Grab sees the failure when its loop returns. Only the
  // first failure after a Connect is printed, while lastError_ follows the latest.
  failed_ = true;
  lastError_ = message;
  if (firstFrameWait_) firstFrameWait_->quit();
  Lost(message);
}

void QtCaptureDriver::Lost(const QString& why) {
  // OnSourceLost is called at most once per Connect, however many errors or stale grabs follow.
  if (lostTold_) return;
  lostTold_ = true;
  if (OnSourceLost) OnSourceLost(why);
}

void QtCaptureDriver::OnFrame(const QVideoFrame& frame) {
  if (!frame.isValid()) return;
  QImage image = frame.toImage();
  if (image.isNull()) return;
  if (image.width() != kWidth || image.height() != kHeight)
    image = image.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Every stored frame has the same size and pixel format, so those who receive it need not check
  // either. The timer restarted below measures how long the source has been silent.
  latest_ = image.convertToFormat(QImage::Format_RGB32);
  sinceFrame_.start();
}

int QtCaptureDriver::Grab() {
  if (!connected_ || failed_) return 0;
  if (latest_.isNull()) {
    // Right after connecting: wait briefly for the source's first frame.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The zero timer puts off quitting until the loop's next turn, after OnFrame has handled the
    // same signal. An unusable first frame also ends the wait, and the null check below then
    // returns 0.
    connect(sink_.get(), &QVideoSink::videoFrameChanged, &loop, [&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
    timeout.start(firstFrameTimeoutMs);
    firstFrameWait_ = &loop;
    // Other events, such as timers, still run inside this loop, so code reached from them may run
    // before Grab returns; user input is held back. firstFrameWait_ points to a local object and
    // must be cleared right afterwards.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    firstFrameWait_ = nullptr;
    if (latest_.isNull() || failed_) return 0;
  } else {
    // Lets waiting frames and errors arrive first, so the grab takes the newest picture and
    // failed_ is up to date.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (failed_) return 0;
    // Only a camera is judged by its silence; a media file keeps giving its last picture. failed_
    // is not set here, so grabs succeed again once the camera sends frames.
    if (source_.kind == CaptureSource::Kind::Camera && sinceFrame_.elapsed() > staleFrameMs) {
      Lost(QStringLiteral("the camera sends no pictures"));
      return 0;
    }
  }
  grabbed_ = latest_;
  if (!window_.isNull()) window_->ShowFrame(grabbed_);
  return 1;
}

int QtCaptureDriver::Copy() {
  if (grabbed_.isNull()) return 0;
  // There is one slot: a second Copy before TakeFrame replaces the frame that was not collected.
  handedOver_ = grabbed_;
  hasHandover_ = true;
  return 1;
}

bool QtCaptureDriver::TakeFrame(QImage& frame) {
  if (!hasHandover_) return false;
  frame = handedOver_;
  hasHandover_ = false;
  return true;
}

}  // namespace earsight
