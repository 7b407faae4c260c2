#pragma once

#include <QStringList>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WaveOutDevice.h"

namespace earsight::testing {

// A wave-out device that keeps what it is given: every written block, its queue
// and a log of the calls. Nothing completes by itself; a test completes queued
// blocks one at a time, so a worker's every step can be checked. Its queue
// refuses blocks beyond the engine voice's eight slots, and since nothing
// sounds until a test completes it, every queued pulse is still waiting.
// Thread-safe: the playback worker writes while the test looks.
class FakeWaveOutDevice : public WaveOutDevice {
 public:
  static constexpr size_t kQueueLimit = 8;

  // A smaller queue makes a writer that keeps fewer blocks in flight find it full.
  size_t queueLimit = kQueueLimit;
  bool exists = true;
  bool canOpen = true;

  bool Exists() override { return exists; }

  bool Open(int32_t blockBytes, DoneEvent& done) override {
    std::lock_guard lock(mutex_);
    log_ << QStringLiteral("open %1").arg(blockBytes);
    if (!exists || !canOpen) return false;
    blockBytes_ = blockBytes;
    done_ = &done;
    done.Set();
    return true;
  }

  bool Write(const void* block) override { return Queue(block, false); }
  bool WritePulse(const void* block) override { return Queue(block, true); }

  void DropWaitingPulses() override {
    std::lock_guard lock(mutex_);
    uint32_t dropped = 0;
    for (; !queue_.empty() && queue_.back().pulse; ++dropped) queue_.pop_back();
    if (dropped > 0 && done_ != nullptr) done_->Set(dropped);
  }

  void Reset() override {
    std::lock_guard lock(mutex_);
    log_ << QStringLiteral("reset");
    const auto dropped = static_cast<uint32_t>(queue_.size());
    queue_.clear();
    if (dropped > 0 && done_ != nullptr) done_->Set(dropped);
  }

  void Close() override {
    std::lock_guard lock(mutex_);
    log_ << QStringLiteral("close");
    queue_.clear();
    if (done_ != nullptr) done_->Set();
    done_ = nullptr;
  }

  // Completes the oldest queued block, as playing it to its end would.
  bool CompleteOldest() {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || done_ == nullptr) return false;
    completed_.push_back(queue_.front().index);
    queue_.pop_front();
    done_->Set();
    return true;
  }

  size_t WriteCount() const {
    std::lock_guard lock(mutex_);
    return written_.size();
  }
  size_t Queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }
  std::vector<int16_t> Block(size_t index) const {
    std::lock_guard lock(mutex_);
    return written_.at(index);
  }
  // The written blocks that completed, by index, in the order they did.
  std::vector<size_t> Completed() const {
    std::lock_guard lock(mutex_);
    return completed_;
  }
  // A list of its own: a shared copy would let the worker's next append
  // reallocate the array while this thread drops its reference.
  QStringList Log() const {
    std::lock_guard lock(mutex_);
    QStringList copy;
    copy.reserve(log_.size());
    for (const QString& entry : log_) copy << entry;
    return copy;
  }
  bool IsOpen() const {
    std::lock_guard lock(mutex_);
    return done_ != nullptr;
  }

  // Waits until at least n blocks were written; false on time-out.
  bool WaitForWrites(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (WriteCount() < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  struct QueuedBlock {
    size_t index;  // into written_
    bool pulse;
  };

  bool Queue(const void* block, bool pulse) {
    std::lock_guard lock(mutex_);
    if (done_ == nullptr) return false;
    if (queue_.size() >= queueLimit) {
      log_ << QStringLiteral("write refused");
      return false;
    }
    const auto* samples = static_cast<const int16_t*>(block);
    written_.emplace_back(samples, samples + blockBytes_ / 2);
    queue_.push_back({written_.size() - 1, pulse});
    log_ << QStringLiteral("write");
    return true;
  }

  mutable std::mutex mutex_;
  int32_t blockBytes_ = 0;
  DoneEvent* done_ = nullptr;
  std::vector<std::vector<int16_t>> written_;
  std::deque<QueuedBlock> queue_;
  std::vector<size_t> completed_;
  QStringList log_;
};

}  // namespace earsight::testing
