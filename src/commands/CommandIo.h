#pragma once

#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace earsight {

// SIGINT, SIGTERM and SIGHUP reach the event loop through a pipe: the
// handler only writes. One watch at a time.
class SignalWatch {
 public:
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  // The last signal that came; 0 before any.
  int Signal() const { return signal_; }
  std::function<void()> OnInterrupt;

 private:
  static constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction old_[std::size(kStopSignals)] {};
  int signal_ = 0;
};

// Where a command's event lines go: standard output, or standard error when
// the sound goes to standard output. A reader that left (EPIPE) ends the
// command as an interruption does, silently and with 128 + SIGPIPE, as a shell
// expects of a filter; any other failed write ends it with the reason and 1.
class EventLines {
 public:
  explicit EventLines(const char* command) : command_(command) {}
  void SendToStandardError() { out_ = stderr; }
  // False once a line could not be written; no further line is tried.
  bool Write(const std::string& line);
  bool Broken() const { return failure_ != 0; }
  int Status() const { return failure_ == EPIPE ? 128 + SIGPIPE : 1; }

 private:
  const char* command_;
  FILE* out_ = stdout;
  int failure_ = 0;  // errno of the failed write
};

}  // namespace earsight
