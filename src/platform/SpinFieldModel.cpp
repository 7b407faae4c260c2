/*
 * Holds a field's content either as a rounded number or, in typed_, as raw text. SetValue stores a
 * clamped number, SetText lets Adopt choose the form, and Value reads whichever is present. Both
 * setters finish the state before calling OnTextShown and then OnChange, so handlers read the new
 * value.
 */
#include "SpinFieldModel.h"

#include <cmath>

namespace earsight {

SpinFieldModel::SpinFieldModel(const Settings& settings) : settings_(settings), value_(Shown(settings.initial)) {}

double SpinFieldModel::Shown(double value) {
  const double whole = std::round(value);
  return whole == 0 ? 0.0 : whole;  // "-0" shows as "0"
}

QString SpinFieldModel::Format(double value) const {
  // No decimals; halves round away from zero, as the text of a field always did.
  return QString::number(Shown(value), 'f', 0).rightJustified(settings_.width, QLatin1Char(' '));
}

double SpinFieldModel::Clamped(double value) const {
  if (!HasBounds()) return value;
  if (value < settings_.minimum) return settings_.minimum;
  if (value > settings_.maximum) return settings_.maximum;
  return value;
}

bool SpinFieldModel::SameShown(double value) const {
  // A typed "007" is replaced by SetValue(7), though the numbers are equal.
  if (typed_) return false;
  // NaN never equals itself; without this, setting it repeatedly would raise the handlers each
  // time.
  if (std::isnan(value) || std::isnan(value_)) return std::isnan(value) && std::isnan(value_);
  return value == value_;
}

void SpinFieldModel::SetValue(double value, ChangedBy by) {
  const double shown = Shown(Clamped(value));
  if (SameShown(shown)) return;
  value_ = shown;
  typed_.reset();
  if (OnTextShown) OnTextShown(Text(), by);
  if (OnChange) OnChange();
}

double SpinFieldModel::Read(const QString& text) const {
  const QString trimmed = text.trimmed();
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

double SpinFieldModel::Value() const {
  if (typed_) return Read(*typed_);
  // A shown value reads as its text would: what is not finite, or too large for
  // a whole-number field's 64 bits, reads as the lower bound.
  if (!std::isfinite(value_)) return settings_.minimum;
  // The upper end is excluded because 2^63 is one more than a signed 64-bit integer holds.
  if (settings_.integer && !(value_ >= -0x1p63 && value_ < 0x1p63)) return settings_.minimum;
  return value_;
}

void SpinFieldModel::Adopt(const QString& text) {
  const double value = Read(text);
  // At width 4, "  12" is kept as the number 12, while "12" stays typed so that Text returns it
  // unpadded.
  if (std::isfinite(value) && Format(value) == text) {
    value_ = Shown(value);
    typed_.reset();
  } else {
    typed_ = text;
  }
}

void SpinFieldModel::SetText(const QString& text) {
  if (text == Text()) return;
  Adopt(text);
  if (OnTextShown) OnTextShown(text, ChangedBy::User);
  if (OnChange) OnChange();
}

void SpinFieldModel::Clamp() {
  const double value = Value();
  // With bounds 0 to 100, a typed 250 becomes 100; text whose value is in range stays as typed.
  if (Clamped(value) != value) SetValue(value, ChangedBy::User);
}

void SpinFieldModel::StepBy(int steps) { SetValue(Value() + steps * settings_.step, ChangedBy::User); }

}  // namespace earsight
