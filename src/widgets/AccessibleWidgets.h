#pragma once

#include <QComboBox>
#include <QLabel>
#include <QTimer>

namespace earsight {

// Widgets whose stock accessibility misses what a screen reader needs, each
// with an interface of its own (InstallAccessibleInterfaces).

// A combo box with an editable text. A screen reader reads its accessible name
// as the field's name and its text as the value (Qt on Linux would read the
// text as the name), and entering it selects the text, so that typing replaces
// it instead of adding to it.
class EditableComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit EditableComboBox(QWidget* parent);
  // The text changed under the focus (a key chose another item): kept selected.
  void KeepTextSelected();

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

// A few lines of wrapped text that a screen reader reads through its text
// interface (a read-only text under the accessible name), its changes sent as
// text changes. (A label would send every change at once.)
class TextLine : public QWidget {
  Q_OBJECT
 public:
  explicit TextLine(QWidget* parent);
  const QString& text() const { return text_; }
  void ShowText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Tell();

  QString text_;
  QTimer told_;
  QString toldText_;  // the text as assistive technology last heard it
};

// Where the program's announcements are shown; each one is also raised as a
// notification, which a screen reader speaks wherever the focus is.
class NoticeLine : public QLabel {
  Q_OBJECT
 public:
  explicit NoticeLine(QWidget* parent);
  void Post(const QString& text);

 private:
  void Raise();
  // A notice posted before a screen reader connected (the greeting at start)
  // is raised once it has, if it is still the one shown.
  QTimer waitForReader_;
  int waited_ = 0;
};

// A frame in the highlight colour around whichever control of `window` has the
// focus, for those who see the screen, partly or with a magnifier.
void ShowFocusFrame(QWidget* window);

// Return and Enter press the push and tool buttons `window` has now, as Space does.
void PressButtonsOnReturn(QWidget* window);

// Windows read as frames, charts as charts, the application with its own description, and the
// widgets above. Idempotent; call before the windows are shown.
void InstallAccessibleInterfaces(const QString& applicationDescription);

}  // namespace earsight
