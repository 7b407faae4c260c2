/*
 * Keeps one thread waiting between splits and hands it part 1 of each while the caller runs part
 * 0. The fields they share change under mutex_: a started_ count the worker has not seen means
 * work, and finished_ reaching the caller's count ends the wait.
 */
#include "PassWorkers.h"

namespace earsight {

PassWorkers::PassWorkers(unsigned workers) {
  if (workers > 1) worker_ = std::thread([this] { Work(); });
}

PassWorkers::~PassWorkers() {
  if (!worker_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void PassWorkers::SplitCall(void (*call)(void*, int), void* context) {
  if (!worker_.joinable()) {
    call(context, 0);
    call(context, 1);
    return;
  }
  uint64_t mine = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    call_ = call;
    context_ = context;
    mine = ++started_;
  }
  wake_.notify_one();
  call(context, 0);
  // The worker still uses context, which belongs to the caller, so returning before it finishes
  // would leave a dangling pointer.
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this, mine] { return finished_ == mine; });
}

void PassWorkers::Work() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this, seen] { return stopping_ || started_ != seen; });
    if (stopping_) return;
    seen = started_;
    void (*call)(void*, int) = call_;
    void* context = context_;
    lock.unlock();
    call(context, 1);
    lock.lock();
    finished_ = seen;
    done_.notify_one();
  }
}

}  // namespace earsight
