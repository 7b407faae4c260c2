#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "platform/FramePreview.h"

namespace earsight {

// The capture window: a 352 x 288 live preview at the top left of the main window.
class CaptureWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 352;
  static constexpr int kHeight = 288;

  explicit CaptureWindow(QWidget* parent);
  void ShowFrame(const QImage& frame);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage frame_;
};

// The capture window as a capture driver's preview: made over its parent when
// opened, gone when closed.
class CaptureWindowPreview : public FramePreview {
 public:
  explicit CaptureWindowPreview(QWidget* parent) : parent_(parent) {}
  ~CaptureWindowPreview() override { Close(); }
  void Open() override;
  void Close() override;
  bool Showing() const override { return !window_.isNull() && window_->isVisible(); }
  void ShowFrame(const QImage& frame) override;

 private:
  QPointer<QWidget> parent_;
  QPointer<CaptureWindow> window_;
};

}  // namespace earsight
