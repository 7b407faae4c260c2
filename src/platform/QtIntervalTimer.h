#pragma once

#include <QObject>
#include <QTimer>

#include "IntervalTimer.h"

namespace earsight {

// IntervalTimer over a QTimer. A QTimer restarts its period on every
// setInterval, so an unchanged interval is not set again.
class QtIntervalTimer : public QObject, public IntervalTimer {
  Q_OBJECT
 public:
  explicit QtIntervalTimer(uint32_t interval, QObject* parent = nullptr);

  bool Enabled() const override { return timer_.isActive(); }
  void SetEnabled(bool enabled) override;
  uint32_t Interval() const override { return interval_; }
  void SetInterval(uint32_t milliseconds) override;

 private:
  QTimer timer_;
  uint32_t interval_;
};

}  // namespace earsight
