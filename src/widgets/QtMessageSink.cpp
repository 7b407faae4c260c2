/*
 * Writes every message to stderr, then shows it in a modal box unless one is already open.
 */
#include "QtMessageSink.h"

#include <QLabel>
#include <QMessageBox>
#include <cstdio>

namespace earsight {

void QtMessageSink::ShowError(const QString& message) { Show(message, true); }
void QtMessageSink::ShowMessage(const QString& message) { Show(message, false); }

void QtMessageSink::Show(const QString& message, bool error) {
  std::fprintf(stderr, "earsight: %s\n", qPrintable(message));
  // exec() below runs a nested event loop, so timers and other events can call Show again before
  // it returns; the flag ends those calls after the stderr line.
  if (showing_) return;
  showing_ = true;
  QMessageBox box(error ? QMessageBox::Critical : QMessageBox::NoIcon, title_, message, QMessageBox::Ok,
                  parent_.data());
  box.setObjectName(error ? QStringLiteral("ErrorBox") : QStringLiteral("MessageBox"));
  if (SpokenText) {
    const QString spoken = SpokenText(message);
    // The message's own label: what a screen reader reads of the box.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); label != nullptr && spoken != message)
      label->setAccessibleName(spoken);
  }
  box.exec();
  showing_ = false;
}

}  // namespace earsight
