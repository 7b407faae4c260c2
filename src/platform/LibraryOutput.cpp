/*
 * Points descriptor 2 at /dev/null while an object lives, then back to where it led. savedStderr_
 * stays negative if muting is off or a step fails, and the destructor then leaves both descriptor
 * and lock alone.
 */
#include "LibraryOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace earsight {

namespace {

std::atomic<bool> muting{false};

}  // namespace

void MuteLibraryOutput(bool mute) { muting = mute; }

LibraryOutputMuted::LibraryOutputMuted() {
  if (!muting.load()) return;
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0) return;
  flockfile(stderr);
  std::fflush(stderr);
  savedStderr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (savedStderr_ >= 0) ::dup2(nowhere, STDERR_FILENO);
  else funlockfile(stderr);
  ::close(nowhere);
}

LibraryOutputMuted::~LibraryOutputMuted() {
  if (savedStderr_ < 0) return;
  // Flushed before the descriptor is restored, so text still buffered from the library goes to
  // /dev/null too.
  std::fflush(stderr);
  ::dup2(savedStderr_, STDERR_FILENO);
  ::close(savedStderr_);
  funlockfile(stderr);
}

}  // namespace earsight
