/*
 * Shows the latest frame it was given. ShowFrame only stores the image and requests a repaint; Qt
 * then calls paintEvent, which draws it unscaled from the top left, or black before any frame.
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

}  // namespace earsight
