#include "PacedClockBackend.h"

#include "AudioEngine.h"
#include "WavWriter.h"
#include "platform/AudioFormat.h"
#include "platform/RealtimePriority.h"

namespace earsight {

bool PacedClockBackend::Start(AudioEngine& engine) {
  if (running_.load()) return true;
  if (writer_ != nullptr && !writer_->IsOpen()) return false;
  stop_.store(false);
  frames_.store(0);
  startTime_ = std::chrono::steady_clock::now();
  running_.store(true);
  thread_ = std::thread([this, &engine] { Run(engine); });
  return true;
}

void PacedClockBackend::Stop() {
  if (!running_.load()) return;
  stop_.store(true);
  thread_.join();
  running_.store(false);
}

QString PacedClockBackend::Error() const { return writer_ != nullptr ? writer_->Error() : QString(); }

void PacedClockBackend::Run(AudioEngine& engine) {
  // It does no I/O (the writer has its own thread), so it may keep the pace ahead of ordinary threads.
  RaiseToRealtimePriority();
  int16_t period[2 * kPeriodFrames];
  int64_t periods = 0;
  while (!stop_.load()) {
    engine.Render(period, kPeriodFrames, kPeriodFrames);
    if (writer_ != nullptr) writer_->Push(period, kPeriodFrames);
    frames_.fetch_add(kPeriodFrames);
    ++periods;
    // Absolute deadlines: a late period is caught up, and the pace never drifts.
    const auto due = startTime_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(static_cast<double>(periods * kPeriodFrames) /
                                                                    kSampleRate));
    std::this_thread::sleep_until(due);
  }
}

}  // namespace earsight
