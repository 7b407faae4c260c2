#include "TerminalMode.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace earsight {

namespace {

// Signal handlers read these, so they are plain globals set before the
// handlers go in.
int takenFd = -1;
termios ownMode{};
volatile sig_atomic_t modeChanged = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// The first three end the program only without a handler: with one, the
// program ends its own way, through the destructor.
constexpr int kHandledByPrograms = 3;
struct sigaction previous[std::size(kEndingSignals)];
bool installed[std::size(kEndingSignals)];

void RestoreMode() {
  if (!modeChanged) return;
  // A job sent to the background meanwhile may still restore its terminal.
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetattr(takenFd, TCSANOW, &ownMode);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  modeChanged = 0;
}

extern "C" void RestoreAndSignalOn(int signal, siginfo_t* info, void*) {
  RestoreMode();
  for (size_t k = 0; k < std::size(kEndingSignals); ++k)
    if (kEndingSignals[k] == signal) sigaction(signal, &previous[k], nullptr);
  // A fault strikes again on return, at the previous handler, with its own details.
  const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
  if (!fault || info == nullptr || info->si_code <= 0) raise(signal);
}

extern "C" void RestoreAtExit() { RestoreMode(); }

void InstallHandlers() {
  struct sigaction action {};
  action.sa_sigaction = RestoreAndSignalOn;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (size_t k = 0; k < std::size(kEndingSignals); ++k) {
    sigaction(kEndingSignals[k], nullptr, &previous[k]);
    const bool programHandles = k < kHandledByPrograms && previous[k].sa_handler != SIG_DFL;
    installed[k] = !programHandles && sigaction(kEndingSignals[k], &action, nullptr) == 0;
  }
}

void RemoveHandlers() {
  for (size_t k = 0; k < std::size(kEndingSignals); ++k) {
    if (!installed[k]) continue;
    installed[k] = false;
    struct sigaction current {};
    sigaction(kEndingSignals[k], nullptr, &current);
    // A handler that the program put in after ours stays.
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == RestoreAndSignalOn)
      sigaction(kEndingSignals[k], &previous[k], nullptr);
  }
}

}  // namespace

TerminalMode::TerminalMode(int fd) {
  if (takenFd >= 0 || ::isatty(fd) != 1) return;
  // Job control stops a background job that touches its controlling terminal;
  // another terminal (tcgetpgrp fails) has no job control for this process.
  if (const pid_t foreground = ::tcgetpgrp(fd); foreground >= 0 && foreground != ::getpgrp()) return;
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) return;
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(RestoreAtExit); });
  takenFd = fd;
  ownMode = mode;
  InstallHandlers();
  mode.c_lflag &= ~(ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  modeChanged = 1;
  if (::tcsetattr(fd, TCSANOW, &mode) != 0) {
    modeChanged = 0;
    RemoveHandlers();
    takenFd = -1;
    return;
  }
  taken_ = true;
}

TerminalMode::~TerminalMode() {
  if (!taken_) return;
  RestoreMode();
  RemoveHandlers();
  takenFd = -1;
}

void TerminalMode::RestoreNow() { RestoreMode(); }

}  // namespace earsight
