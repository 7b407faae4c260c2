#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace earsight {

// The cores a pass may use: the calling thread and, on a machine with more
// than one core, one worker made once with the pass's owner. A split runs one
// part on each and returns when both are done; it allocates nothing and makes
// no thread. Only work whose result does not depend on which thread does it
// (per-cell values, whole sums kept on one thread) is split.
class PassWorkers {
 public:
  // workers = 1 runs every split on the calling thread alone.
  explicit PassWorkers(unsigned workers = std::thread::hardware_concurrency());
  ~PassWorkers();
  PassWorkers(const PassWorkers&) = delete;
  PassWorkers& operator=(const PassWorkers&) = delete;

  // part(0) on the calling thread, part(1) on the worker (or after part(0)
  // where there is none). part must not throw.
  template <typename Part>
  void Split(Part&& part) {
    SplitCall([](void* context, int index) { (*static_cast<Part*>(context))(index); }, &part);
  }

  // The columns 0..MaxX in two halves: columns(part, first, last) for each.
  template <typename Columns>
  void SplitColumns(int32_t MaxX, Columns&& columns) {
    const int32_t middle = (MaxX + 1) / 2;
    Split([&columns, middle, MaxX](int part) {
      if (part == 0) columns(0, 0, middle - 1);
      else columns(1, middle, MaxX);
    });
  }

 private:
  void SplitCall(void (*call)(void*, int), void* context);
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  void (*call_)(void*, int) = nullptr;
  void* context_ = nullptr;
  uint64_t started_ = 0;   // splits handed to the worker
  uint64_t finished_ = 0;  // splits it has finished
  bool stopping_ = false;
  std::thread worker_;
};

// Columns 0..MaxX split over the workers when there are any, else done in one go.
template <typename Columns>
void ForColumns(PassWorkers* workers, int32_t MaxX, Columns&& columns) {
  if (workers != nullptr) workers->SplitColumns(MaxX, columns);
  else columns(0, 0, MaxX);
}

}  // namespace earsight
