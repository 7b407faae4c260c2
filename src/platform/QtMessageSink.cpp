/*
 * Writes each message to stderr and, unless a box is already open, also shows it in a modal box.
 */
#include "QtMessageSink.h"

#include <QMessageBox>
#include <cstdio>

namespace earsight {

void QtMessageSink::ShowError(const QString& message) { Show(message, true); }
void QtMessageSink::ShowMessage(const QString& message) { Show(message, false); }

void QtMessageSink::Show(const QString& message, bool error) {
  std::fprintf(stderr, "earsight: %s\n", qPrintable(message));
  // exec runs a nested event loop, so a message can arrive while a box is open.
  if (showing_) return;
  showing_ = true;
  QMessageBox box(error ? QMessageBox::Critical : QMessageBox::NoIcon, title_, message, QMessageBox::Ok,
                  parent_.data());
  box.setObjectName(error ? QStringLiteral("ErrorBox") : QStringLiteral("MessageBox"));
  box.exec();
  showing_ = false;
}

}  // namespace earsight
