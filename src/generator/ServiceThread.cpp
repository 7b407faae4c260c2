/*
 * Runs the body once on its own thread, then marks it finished; destruction marks it terminated
 * before joining, so a polling body ends.
 */
#include "ServiceThread.h"

namespace earsight {

TServiceThread::TServiceThread(uint64_t id, std::function<void(TServiceThread&)> execute)
    : id_(id), execute_(std::move(execute)), thread_([this] {
        execute_(*this);
        finished_.store(true, std::memory_order_release);
      }) {}

TServiceThread::~TServiceThread() {
  Terminate();
  WaitFor();
}

void TServiceThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace earsight
