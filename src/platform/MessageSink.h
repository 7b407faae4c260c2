#pragma once

#include <QString>

namespace earsight {

// Where the program's messages reach the user.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // A modal error box with an error icon.
  virtual void ShowError(const QString& message) = 0;
  // A plain message box (no icon).
  virtual void ShowMessage(const QString& message) = 0;
};

}  // namespace earsight
