#pragma once

#include <QWidget>
#include <functional>

#include "acquisition/MainPanel.h"
#include "platform/EventGuard.h"

class QPushButton;
class QToolButton;
class QChartView;
class QValueAxis;

namespace earsight {

class MediaPlayerBar;
class NoticeLine;
class TextLine;

// The main window: the canvas (capture preview, frame, gradient and band images)
// under the control column, the media player, the generator button and the chart.
class Form1 : public QWidget {
  Q_OBJECT
 public:
  Form1(MainPanel& panel, EventGuard& guard, QWidget* parent = nullptr);

  MediaPlayerBar* MediaPlayer1() const { return mediaPlayer1_; }
  // Below the media player and beside the chart, clear of the canvas: the camera
  // menu's button and the status line (latency, camera news).
  QToolButton* CameraButton() const { return cameraButton_; }
  void ShowStatus(const QString& text);
  // Shown under the status line and raised for screen readers as a notification.
  void ShowNotice(const QString& text);
  // Repaints what changed on the canvas and hands new points to the chart.
  void RefreshViews();

  std::function<void()> OnShow;          // FormShow, once
  std::function<void()> OnButton1Click;  // Start / Stop
  std::function<void()> OnButton2Click;  // Once / Stop
  std::function<void()> OnButton3Click;  // Sound Generator
  std::function<void()> OnClose;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QPushButton* MakeButton(const QString& caption, const QRect& geometry, const char* name,
                          std::function<void()>* handler);
  void BuildChart();
  void FitAxes();

  MainPanel& panel_;
  EventGuard& guard_;
  MediaPlayerBar* mediaPlayer1_ = nullptr;
  QToolButton* cameraButton_ = nullptr;
  TextLine* status_ = nullptr;
  NoticeLine* notice_ = nullptr;
  QChartView* chart_ = nullptr;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisLeft_ = nullptr;
  bool shown_ = false;
};

}  // namespace earsight
