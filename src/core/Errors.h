#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace earsight {

// An error that ends the handling of the current event and reaches the user.
class AppError : public std::runtime_error {
 public:
  explicit AppError(const QString& message) : std::runtime_error(message.toStdString()) {}
  explicit AppError(const std::string& message) : std::runtime_error(message) {}
  QString Message() const { return QString::fromStdString(what()); }
};

// Floating-point errors, detected explicitly before a value is stored.
class FloatError : public AppError {
 public:
  enum class Kind { Invalid, DivisionByZero, Overflow };
  explicit FloatError(Kind kind) : AppError(std::string(Text(kind))), kind_(kind) {}
  Kind kind() const { return kind_; }

  static const char* Text(Kind kind) {
    switch (kind) {
      case Kind::Invalid: return "Invalid floating point operation";
      case Kind::DivisionByZero: return "Floating point division by zero";
      case Kind::Overflow: return "Floating point overflow";
    }
    return "Invalid floating point operation";
  }

 private:
  Kind kind_;
};

// The text of the error box: a full stop is added when the message ends in a
// character whose code is above the full stop's.
inline QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
  return message;
}

}  // namespace earsight
