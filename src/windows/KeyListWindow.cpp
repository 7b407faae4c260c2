/*
 * Shows a read-only text in its own window and returns the keyboard to the opener afterwards.
 * ShowList stores the opener, fills the text and takes the focus; the Close button and Escape both
 * end in close(), which hides the window and so reaches hideEvent. The object is kept and can be
 * shown again.
 */
#include "KeyListWindow.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "widgets/AccessibleWidgets.h"

namespace earsight {

KeyListWindow::KeyListWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("KeyList"));
  setWindowTitle(QStringLiteral("earsight — keys"));
  setAccessibleName(QStringLiteral("earsight keys"));
  setAccessibleDescription(QStringLiteral("Every key of the program. Escape closes this window."));
  resize(560, 480);

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("KeyListText"));
  text_->setReadOnly(true);
  // A caret that the arrows move, so that a screen reader reads line by line.
  text_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  // Tab moves on to the Close button instead of being handled by the text.
  text_->setTabChangesFocus(true);
  text_->setAccessibleName(QStringLiteral("List of keys"));
  text_->setAccessibleDescription(QStringLiteral("One key a line. The arrows read it; Escape closes the list."));

  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("KeyListClose"));
  close->setAccessibleDescription(QStringLiteral("Closes the list of keys; Escape does too."));
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(close, 0, Qt::AlignRight);

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  PressButtonsOnReturn(this);
  ShowFocusFrame(this);
}

void KeyListWindow::ShowList(const QString& text, QWidget* opener) {
  opener_ = opener;
  // An unchanged text is not loaded again; the caret returns to the start either way.
  if (text_->toPlainText() != text) text_->setPlainText(text);
  text_->moveCursor(QTextCursor::Start);
  show();
  // Needed when the list is already open behind another window, where show() alone changes
  // nothing.
  raise();
  activateWindow();
  text_->setFocus(Qt::OtherFocusReason);
}

void KeyListWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // opener_ is a QPointer and turns null if that window is destroyed meanwhile. A hidden opener is
  // left alone.
  if (opener_ != nullptr && opener_->isVisible()) opener_->activateWindow();
}

}  // namespace earsight
