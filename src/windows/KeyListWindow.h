#pragma once

#include <QPointer>
#include <QWidget>

class QPlainTextEdit;

namespace earsight {

// The whole list of keys as a read-only text that a screen reader reads line
// by line, with a Close button; Escape closes it too, and the window that
// opened it gets the keyboard back.
class KeyListWindow : public QWidget {
  Q_OBJECT
 public:
  explicit KeyListWindow(QWidget* parent);
  // Shows `text` from its first line, with the keyboard in it.
  void ShowList(const QString& text, QWidget* opener);
  QPlainTextEdit* Text() const { return text_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QPlainTextEdit* text_ = nullptr;
  QPointer<QWidget> opener_;
};

}  // namespace earsight
