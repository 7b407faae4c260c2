#include "RealtimePriority.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

int RaiseThreadsToRealtimePriority(const char* name) {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  int raised = 0;
  const sched_param param = Priority();
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", task->d_name);
    FILE* comm = std::fopen(path, "r");
    if (comm == nullptr) continue;
    char threadName[32] = {};
    const bool named = std::fgets(threadName, sizeof threadName, comm) != nullptr;
    std::fclose(comm);
    threadName[std::strcspn(threadName, "\n")] = '\0';
    if (named && std::strcmp(threadName, name) == 0 &&
        sched_setscheduler(static_cast<pid_t>(std::atoi(task->d_name)), SCHED_RR, &param) == 0)
      ++raised;
  }
  closedir(tasks);
  return raised;
}

}  // namespace earsight
