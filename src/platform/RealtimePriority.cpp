#include "RealtimePriority.h"

#include <pthread.h>
#include <sched.h>

namespace earsight {

namespace {

// Low within the real-time range: above every ordinary thread, below the
// sound server's own threads and the kernel's.
sched_param Priority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR) + 4;
  return param;
}

}  // namespace

bool RaiseToRealtimePriority() {
  const sched_param param = Priority();
  return pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
}

}  // namespace earsight
