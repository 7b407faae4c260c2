#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "AudioBackend.h"

namespace earsight {

class WavWriter;

// A back end without a sound card: a clock thread pulls the engine period by
// period at the pace of one, and hands the frames to a WAV writer, or drops
// them. Frame f of what it renders sounds f / 44100 s after StartTime.
class PacedClockBackend : public AudioBackend {
 public:
  static constexpr int kPeriodFrames = 256;

  // writer: where the frames go (open before Start); null drops them.
  explicit PacedClockBackend(WavWriter* writer = nullptr) : writer_(writer) {}
  ~PacedClockBackend() override { Stop(); }
  PacedClockBackend(const PacedClockBackend&) = delete;
  PacedClockBackend& operator=(const PacedClockBackend&) = delete;

  bool DeviceExists() override { return true; }
  bool Start(AudioEngine& engine) override;
  bool Running() const override { return running_.load(); }
  void Stop() override;
  QString Error() const override;

  std::chrono::steady_clock::time_point StartTime() const { return startTime_; }
  int64_t FramesRendered() const { return frames_.load(); }

 private:
  void Run(AudioEngine& engine);

  WavWriter* writer_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> frames_{0};
  std::chrono::steady_clock::time_point startTime_{};
};

}  // namespace earsight
