#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <algorithm>
#include <functional>

#include "Shortcuts.h"

namespace earsight {

// Keys faster than a hand types them (a paste, a device that sends garbage)
// are dropped, so that the next real key is never behind them: a burst of
// kBurst, then kPerSecond a second. Quit always goes through.
class KeyRateLimit {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr double kPerSecond = 5;
  static constexpr double kBurst = 10;

  explicit KeyRateLimit(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)), last_(clock_()) {}

  // Whether the key acts; a dropped one is counted.
  bool Take(KeyAction action) {
    const auto now = clock_();
    tokens_ = std::min(kBurst, tokens_ + std::chrono::duration<double>(now - last_).count() * kPerSecond);
    last_ = now;
    if (action == KeyAction::Quit) return true;
    if (tokens_ >= 1) {
      tokens_ -= 1;
      return true;
    }
    ++dropped_;
    return false;
  }
  // The keys dropped since the last call, for a message: "N keys dropped: ...";
  // empty when none were.
  QString TakeDroppedNews() {
    if (dropped_ == told_) return {};
    const int64_t count = dropped_ - told_;
    told_ = dropped_;
    return QStringLiteral("%1 keys dropped: more than %2 a second came").arg(count).arg(kPerSecond);
  }
  int64_t Dropped() const { return dropped_; }

 private:
  Clock clock_;
  std::chrono::steady_clock::time_point last_;
  double tokens_ = kBurst;
  int64_t dropped_ = 0;
  int64_t told_ = 0;
};

}  // namespace earsight
