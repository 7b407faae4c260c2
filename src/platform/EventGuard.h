#pragma once

#include <functional>

#include "MessageSink.h"

namespace earsight {

// Runs one event handler: an error it raises ends the handler at the failing
// step and is shown in the error box (with the full-stop rule); the program goes
// on with the next event. After every event the views are refreshed.
class EventGuard {
 public:
  explicit EventGuard(MessageSink& messages) : messages_(messages) {}

  // Returns false when the handler ended with an error.
  bool Run(const std::function<void()>& handler);
  // Reports an error found outside any handler exactly as a handler's error.
  void Report(const QString& error);

  // Called after every event, failed or not (repaints canvas and charts).
  std::function<void()> AfterEvent;
  // Called with the raw message of every error (speech, logs, headless runs).
  std::function<void(const QString&)> OnError;

 private:
  MessageSink& messages_;
  int depth_ = 0;
};

}  // namespace earsight
