#pragma once

#include <QWidget>

#include "generator/GeneratorPanel.h"
#include "platform/EventGuard.h"

class QPushButton;
class QChartView;
class QValueAxis;

namespace earsight {

// The generator window: two songs, the playback mode, the block multiplier, the
// Play/Stop button and a chart of the last pulse. Closing it hides it.
class Form2 : public QWidget {
  Q_OBJECT
 public:
  Form2(GeneratorPanel& panel, EventGuard& guard, QWidget* parent = nullptr);

  GeneratorPanel& panel() { return panel_; }
  QPushButton* btnPlay() const { return btnPlay_; }
  // Hands the last pulse's points to the chart and fits its axes to them.
  void RefreshViews();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildSong(QWidget* box, SpinFieldModel& freq, SpinFieldModel& leftLevel, RadioGroupModel& shape,
                 SpinFieldModel& rightLevel, const QString& prefix);
  void FitAxes();

  GeneratorPanel& panel_;
  EventGuard& guard_;
  QPushButton* btnPlay_ = nullptr;
  QChartView* chart_ = nullptr;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
};

}  // namespace earsight
