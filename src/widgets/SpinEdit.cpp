/*
 * Passes typing, arrow steps and outside values to a SpinFieldModel inside the event guard, and
 * shows the text the model sends back through OnTextShown.
 */
#include "SpinEdit.h"

#include <QAccessible>
#include <QLineEdit>

#include "QuietWhileHidden.h"

namespace earsight {

SpinEdit::SpinEdit(SpinFieldModel& model, EventGuard& guard, QWidget* parent)
    : QAbstractSpinBox(parent), model_(model), guard_(guard) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setKeyboardTracking(true);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  lineEdit()->setText(model_.Text());
  model_.OnTextShown = [this](const QString& text, ChangedBy by) {
    MarkChangedBy(this, by);
    QuietWhileHidden(this, [&] {
      // setText moves the cursor to the end, so text that already matches is left alone.
      if (lineEdit()->text() != text) lineEdit()->setText(text);
      TellValueChanged();
    });
  };
  // textEdited fires for the user's edits and not for setText, so showing the model's text does
  // not loop back into it.
  connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    guard_.Run([&] { model_.SetText(text); });
  });
}

void SpinEdit::TellValueChanged() {
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent event(this, value());
  QAccessible::updateAccessibility(&event);
}

void SpinEdit::SetValue(double value) {
  guard_.Run([&] { model_.SetValue(value, ChangedBy::User); });
}

void SpinEdit::stepBy(int steps) {
  guard_.Run([&] { model_.StepBy(steps); });
}

// Every text is acceptable, so Qt refuses no keystroke while a number is half typed.
QValidator::State SpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

void SpinEdit::focusOutEvent(QFocusEvent* event) {
  QAbstractSpinBox::focusOutEvent(event);
  guard_.Run([&] { model_.Clamp(); });
}

}  // namespace earsight
