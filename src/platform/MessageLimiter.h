#pragma once

#include <QStringList>
#include <functional>

#include "MessageSink.h"

namespace earsight {

// Passes plain messages on once until rearmed: the bird sweep asks for a pulse
// seven times a frame, and a missing sound device must be told once per user
// action, not seven modal boxes per tick. Errors always pass.
class MessageLimiter : public MessageSink {
 public:
  explicit MessageLimiter(MessageSink& target) : target_(target) {}

  void ShowError(const QString& message) override { target_.ShowError(message); }
  void ShowMessage(const QString& message) override {
    if (OnMessage) OnMessage(message);
    if (shown_.contains(message)) return;
    shown_ << message;
    if (OnShown) OnShown(message);
    target_.ShowMessage(message);
  }
  // A new user action: every message may be shown again.
  void Rearm() { shown_.clear(); }

  // Told of every plain message, shown or held back.
  std::function<void(const QString&)> OnMessage;
  // Told of a plain message that is passed on, before it is.
  std::function<void(const QString&)> OnShown;

 private:
  MessageSink& target_;
  QStringList shown_;
};

}  // namespace earsight
