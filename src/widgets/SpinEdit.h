#pragma once

#include <QAbstractSpinBox>
#include <limits>

#include "platform/EventGuard.h"
#include "platform/SpinFieldModel.h"

namespace earsight {

// The view of a SpinFieldModel: a line edit with arrow buttons. Typing goes to the
// model unclamped; leaving the field clamps; arrows and Up/Down step. A screen
// reader reads it through its own interface (InstallAccessibleInterfaces).
class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT
 public:
  SpinEdit(SpinFieldModel& model, EventGuard& guard, QWidget* parent);

  SpinFieldModel& model() { return model_; }
  using QAbstractSpinBox::lineEdit;
  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString&) const override {}
  double value() const { return model_.Value(); }
  // A value set from outside the program (assistive technology): as by the arrows.
  void SetValue(double value);
  double minimum() const { return model_.HasBounds() ? model_.settings().minimum : unboundedRange_[0]; }
  double maximum() const { return model_.HasBounds() ? model_.settings().maximum : unboundedRange_[1]; }
  double stepSize() const { return model_.settings().step; }
  // The range reported for a field without bounds: the values that take effect.
  void ReportRange(double minimum, double maximum) {
    unboundedRange_[0] = minimum;
    unboundedRange_[1] = maximum;
  }

 protected:
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void TellValueChanged();

  SpinFieldModel& model_;
  EventGuard& guard_;
  double unboundedRange_[2] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()};
};

}  // namespace earsight
