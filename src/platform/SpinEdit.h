#pragma once

#include <QAbstractSpinBox>

#include "EventGuard.h"
#include "SpinFieldModel.h"

namespace earsight {

// The view of a SpinFieldModel: a line edit with arrow buttons. Typing goes to the
// model unclamped; leaving the field clamps; arrows and Up/Down step.
class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT
  // Read by Qt's accessibility interface of spin boxes (the value a screen reader announces).
  Q_PROPERTY(double value READ value)
  Q_PROPERTY(double minimum READ minimum)
  Q_PROPERTY(double maximum READ maximum)
 public:
  SpinEdit(SpinFieldModel& model, EventGuard& guard, QWidget* parent);

  SpinFieldModel& model() { return model_; }
  using QAbstractSpinBox::lineEdit;
  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString&) const override {}
  double value() const { return model_.Value(); }
  double minimum() const { return model_.settings().minimum; }
  double maximum() const { return model_.settings().maximum; }

 protected:
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void TellValueChanged();

  SpinFieldModel& model_;
  EventGuard& guard_;
};

}  // namespace earsight
