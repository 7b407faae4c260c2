#pragma once

#include <QImage>
#include <QWidget>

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

}  // namespace earsight
