/*
 * Pairs a frame's arrival with the first cue after it and keeps the times between; a frame that
 * arrives before any cue replaces the one waiting.
 */
#include "LatencyMeter.h"

#include <algorithm>
#include <vector>

namespace earsight {

void LatencyMeter::FrameArrived() {
  arrived_ = clock_();
  pending_ = true;
}

void LatencyMeter::CueLeft() {
  if (!pending_) return;
  pending_ = false;
  ++total_;
  figures_.push_back(std::chrono::duration<double, std::milli>(clock_() - arrived_).count());
  if (static_cast<int>(figures_.size()) > kKept) figures_.pop_front();
}

double LatencyMeter::Median() const {
  if (figures_.empty()) return 0;
  // Sorts a copy, since Last and pop_front rely on figures_ staying in order of recording.
  std::vector<double> sorted(figures_.begin(), figures_.end());
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

}  // namespace earsight
