#pragma once

#include <QAbstractSpinBox>

#include "EventGuard.h"
#include "SpinFieldModel.h"

namespace earsight {

// The view of a SpinFieldModel: a line edit with arrow buttons. Typing goes to the
// model unclamped; leaving the field clamps; arrows and Up/Down step.
class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT
 public:
  SpinEdit(SpinFieldModel& model, EventGuard& guard, QWidget* parent);

  SpinFieldModel& model() { return model_; }
  using QAbstractSpinBox::lineEdit;
  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString&) const override {}

 protected:
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
  void focusOutEvent(QFocusEvent* event) override;

 private:
  SpinFieldModel& model_;
  EventGuard& guard_;
};

}  // namespace earsight
