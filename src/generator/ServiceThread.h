#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace earsight {

// The worker of continuous playback: created running, it executes its body once.
// The terminate mark is the only thing the user-interface thread tells it; it
// polls the mark at the top of each pass. Destroying it marks it terminated and
// waits for it to end.
class TServiceThread {
 public:
  TServiceThread(uint64_t id, std::function<void(TServiceThread&)> execute);
  ~TServiceThread();
  TServiceThread(const TServiceThread&) = delete;
  TServiceThread& operator=(const TServiceThread&) = delete;

  void Terminate() { terminated_.store(true, std::memory_order_release); }
  bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
  // Whether the body has returned (the thread may still be joinable).
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // Waits for the body to return.
  void WaitFor();
  uint64_t Id() const { return id_; }

 private:
  const uint64_t id_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::function<void(TServiceThread&)> execute_;
  std::thread thread_;  // last: starts once everything above is in place
};

}  // namespace earsight
