/*
 * Paints the latest frame handed to it, unscaled, and lets a preview object create, raise and
 * delete that window on demand.
 */
#include "CaptureWindow.h"

#include <QPainter>

namespace earsight {

CaptureWindow::CaptureWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CaptureWindow"));
  setWindowTitle(QStringLiteral("My Own Capture Window"));
  setAccessibleName(QStringLiteral("My Own Capture Window"));
  setGeometry(0, 0, kWidth, kHeight);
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

void CaptureWindowPreview::Open() {
  if (parent_.isNull()) return;
  if (window_.isNull()) window_ = new CaptureWindow(parent_);
  window_->show();
  window_->raise();
}

void CaptureWindowPreview::Close() {
  // Deleting the window clears the QPointer, so a second Close does nothing, a late frame is
  // ignored, and the next Open makes a new window.
  if (!window_.isNull()) delete window_.data();
}

void CaptureWindowPreview::ShowFrame(const QImage& frame) {
  if (!window_.isNull()) window_->ShowFrame(frame);
}

}  // namespace earsight
