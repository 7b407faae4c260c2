/*
 * Carries stop signals from the handler into the event loop, and writes event lines until the
 * first write that fails. OnSignal puts the signal's number into a pipe as one byte; the notifier
 * on the read end then fires in the loop, stores the number and calls OnInterrupt. The pipe
 * belongs to the whole process, which is why only one SignalWatch may exist at a time.
 */
#include "CommandIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace earsight {

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void OnSignal(int signal) {
  const char byte = static_cast<char>(signal);
  // The pipe does not block, so a full one drops the byte instead of hanging the handler.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

SignalWatch::SignalWatch() {
  // Without a pipe no handler is installed, and the null notifier_ tells the destructor there is
  // nothing to undo.
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    // The loop empties the pipe; after several signals the last one read is kept.
    char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1) signal_ = byte;
    if (OnInterrupt) OnInterrupt();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t k = 0; k < std::size(kStopSignals); ++k) sigaction(kStopSignals[k], &action, &old_[k]);
}

SignalWatch::~SignalWatch() {
  if (!notifier_) return;
  // The old actions go back first, so that OnSignal cannot write to a closed descriptor.
  for (size_t k = 0; k < std::size(kStopSignals); ++k) sigaction(kStopSignals[k], &old_[k], nullptr);
  notifier_.reset();
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

bool EventLines::Write(const std::string& line) {
  if (failure_ != 0) return false;
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), out_) == line.size() && std::fflush(out_) == 0) return true;
  // EIO stands in when errno was not set, because a failure_ of 0 means no failure.
  failure_ = errno != 0 ? errno : EIO;
  if (failure_ != EPIPE)
    std::fprintf(stderr, "earsight %s: cannot write to standard output: %s\n", command_, std::strerror(failure_));
  return false;
}

}  // namespace earsight
