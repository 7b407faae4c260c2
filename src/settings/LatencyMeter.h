#pragma once

#include <chrono>
#include <deque>
#include <functional>

namespace earsight {

// Time from a frame's arrival (the grab) to the first cue sample leaving for the
// sound device (the balance written, or the first pulse queued), over the last
// 100 frames. A frame that gives no cue leaves no figure.
class LatencyMeter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit LatencyMeter(Clock clock = [] { return std::chrono::steady_clock::now(); }) : clock_(std::move(clock)) {}

  void FrameArrived();
  // The first call after a frame records its figure; later ones are ignored.
  void CueLeft();

  // Milliseconds; 0 when nothing was measured.
  double Median() const;
  double Last() const { return figures_.empty() ? 0 : figures_.back(); }
  int Count() const { return static_cast<int>(figures_.size()); }
  // Figures recorded since the start, kept or not (tells a new figure from an old one).
  long long Total() const { return total_; }
  // Whether the frame of the current event has given its figure already.
  bool Pending() const { return pending_; }

  static constexpr int kKept = 100;

 private:
  Clock clock_;
  std::chrono::steady_clock::time_point arrived_;
  bool pending_ = false;
  std::deque<double> figures_;
  long long total_ = 0;
};

}  // namespace earsight
