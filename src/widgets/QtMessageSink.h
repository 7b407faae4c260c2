#pragma once

#include <QString>
#include <QWidget>
#include <QPointer>
#include <functional>

#include "platform/MessageSink.h"

namespace earsight {

// Modal message boxes, at most one on screen: a message raised while a box is
// open (a repeating run failing on every tick) is written to stderr instead of
// stacking another box.
class QtMessageSink : public MessageSink {
 public:
  explicit QtMessageSink(QString title) : title_(std::move(title)) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void ShowError(const QString& message) override;
  void ShowMessage(const QString& message) override;

  // What a screen reader reads for a box's message, where that differs from
  // the message shown (words a voice can say for a Russian caption); unset,
  // it reads the message.
  std::function<QString(const QString&)> SpokenText;

 private:
  void Show(const QString& message, bool error);

  QString title_;
  QPointer<QWidget> parent_;
  bool showing_ = false;
};

}  // namespace earsight
