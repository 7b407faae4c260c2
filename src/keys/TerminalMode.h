#pragma once

namespace earsight {

// The keys of a terminal one at a time and unechoed (non-canonical, no echo;
// Ctrl-C still interrupts) for the life of this object, and the terminal's own
// mode back however the program ends: this object's end, exit(), or a signal
// that ends the program (interrupt, termination and hang-up while the program
// has no handler of its own for them, quit, abort, and the faults of a crash),
// so no way out leaves the user's shell without echo.
class TerminalMode {
 public:
  // Takes `fd` if it is a terminal of which this process is in the foreground
  // (a background job that touched it would be stopped) and no other
  // TerminalMode holds one.
  explicit TerminalMode(int fd);
  ~TerminalMode();
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  bool Taken() const { return taken_; }
  // The terminal's own mode now; safe in a signal handler.
  static void RestoreNow();

 private:
  bool taken_ = false;
};

}  // namespace earsight
