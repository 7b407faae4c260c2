/*
 * Forwards a QTimer's timeouts to OnTimer and keeps the interval as the unsigned number the caller
 * gave, limited only on its way into Qt.
 */
#include "QtIntervalTimer.h"

#include <algorithm>
#include <limits>

namespace earsight {

namespace {
int ToQtInterval(uint32_t ms) {
  // QTimer takes a signed int: 3000000000 ms becomes 2147483647 instead of turning negative.
  return static_cast<int>(std::min<uint32_t>(ms, std::numeric_limits<int>::max()));
}
}  // namespace

QtIntervalTimer::QtIntervalTimer(uint32_t interval, QObject* parent) : QObject(parent), interval_(interval) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(ToQtInterval(interval_));
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (OnTimer) OnTimer();
  });
}

void QtIntervalTimer::SetEnabled(bool enabled) {
  // Starting a running QTimer would begin its period again.
  if (enabled == timer_.isActive()) return;
  if (enabled) timer_.start(); else timer_.stop();
}

void QtIntervalTimer::SetInterval(uint32_t milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  timer_.setInterval(ToQtInterval(interval_));
}

}  // namespace earsight
