#include "SpinFieldModel.h"

#include <cmath>

namespace earsight {

SpinFieldModel::SpinFieldModel(const Settings& settings)
    : settings_(settings), text_(Format(settings.initial)) {}

QString SpinFieldModel::Format(double value) const {
  // No decimals; halves round away from zero, as the text of a field always did.
  const double shown = std::round(value);
  QString text = QString::number(shown, 'f', 0);
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text.rightJustified(settings_.width, QLatin1Char(' '));
}

double SpinFieldModel::Clamped(double value) const {
  if (!HasBounds()) return value;
  if (value < settings_.minimum) return settings_.minimum;
  if (value > settings_.maximum) return settings_.maximum;
  return value;
}

void SpinFieldModel::SetValue(double value, ChangedBy by) {
  const QString text = Format(Clamped(value));
  if (text == text_) return;
  text_ = text;
  if (OnTextShown) OnTextShown(text_, by);
  if (OnChange) OnChange();
}

double SpinFieldModel::Value() const {
  const QString trimmed = text_.trimmed();
  bool ok = false;
  double value = 0;
  if (settings_.integer) {
    value = static_cast<double>(trimmed.toLongLong(&ok));
  } else {
    value = trimmed.toDouble(&ok);
    if (ok && !std::isfinite(value)) ok = false;
  }
  return ok ? value : settings_.minimum;
}

void SpinFieldModel::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  if (OnTextShown) OnTextShown(text_, ChangedBy::User);
  if (OnChange) OnChange();
}

void SpinFieldModel::Clamp() {
  const double value = Value();
  if (Clamped(value) != value) SetValue(value, ChangedBy::User);
}

void SpinFieldModel::StepBy(int steps) { SetValue(Value() + steps * settings_.step, ChangedBy::User); }

}  // namespace earsight
