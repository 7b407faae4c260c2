#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <unistd.h>

#include "KeyRateLimit.h"
#include "Shortcuts.h"
#include "TerminalKeyDecoder.h"
#include "TerminalMode.h"

namespace earsight {

// The keys of screen-off use (ScreenOffKeys) typed on a terminal, read as they
// come on the event loop of the thread that made this. Without a terminal
// (standard input a file, a pipe, /dev/null, or a job in the background) it
// reads nothing; the terminal's mode is restored when it ends.
class TerminalKeys : public QObject {
  Q_OBJECT

 public:
  explicit TerminalKeys(int fd = STDIN_FILENO, QObject* parent = nullptr);
  ~TerminalKeys() override;

  // Whether keys are being read; false without a terminal and after it hung up.
  bool Reading() const { return notifier_ != nullptr && notifier_->isEnabled(); }

 signals:
  void keyAction(earsight::KeyAction action);
  // Every key as typed, before and whatever its action (a command of keys of
  // its own reads these).
  void keyTyped(const earsight::TerminalKey& key);
  // Said once after a flood of input, with how many keys it dropped.
  void message(const QString& line);

 private:
  void ReadKeys();

  const int fd_;
  TerminalMode mode_;
  TerminalKeyDecoder decoder_;
  KeyRateLimit limit_;
  bool newsPending_ = false;  // a message about dropped keys is on its way
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace earsight
