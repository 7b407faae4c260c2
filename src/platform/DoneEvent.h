#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace earsight {

// The device's notification to the one thread that waits for it: each Set adds
// a signal, each wait takes one. Signals add up, so two blocks completing before
// the waiter comes back are two refills, not one; an event that kept a single
// signal would leave a double-buffered stream one block short from then on.
// Set is lock-free and allocation-free, so the audio thread may call it.
class DoneEvent {
 public:
  void Set(uint32_t count = 1) noexcept {
    if (count_.fetch_add(count, std::memory_order_release) == 0) count_.notify_one();
  }

  // Blocks until a signal is pending, then takes it.
  void Wait() noexcept {
    uint32_t count = count_.load(std::memory_order_acquire);
    for (;;) {
      while (count == 0) {
        count_.wait(0, std::memory_order_acquire);
        count = count_.load(std::memory_order_acquire);
      }
      if (count_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) return;
    }
  }

  // Takes a pending signal, if any.
  bool TryWait() noexcept {
    uint32_t count = count_.load(std::memory_order_acquire);
    while (count != 0) {
      if (count_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) return true;
    }
    return false;
  }

  // Wait with a time limit, for tools and tests that must not hang on a broken
  // device; it polls, so it is not meant for the playback path.
  bool WaitFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!TryWait()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
  }

  // Drops every pending signal.
  void Reset() noexcept { count_.store(0, std::memory_order_release); }

  uint32_t Pending() const noexcept { return count_.load(std::memory_order_acquire); }

 private:
  std::atomic<uint32_t> count_{0};
};

}  // namespace earsight
