#pragma once

#include <cstdint>
#include <functional>

namespace earsight {

// A repeating timer with a whole-millisecond interval. Setting a different
// interval restarts the period; ticks never queue up.
class IntervalTimer {
 public:
  virtual ~IntervalTimer() = default;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual uint32_t Interval() const = 0;
  virtual void SetInterval(uint32_t milliseconds) = 0;

  std::function<void()> OnTimer;
};

}  // namespace earsight
