#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "ChangedBy.h"

namespace earsight {

// The value behaviour of a spin field, independent of any widget: the program and
// the user both go through it, so a value set by program and a value typed by the
// user raise the same change handler under the same rules.
//
// A value the program sets is kept as a number: its text (no decimals, padded)
// is made only when a view or a caller asks for it, so a cue that sets a field
// and reads it back formats and parses nothing. What the user types is kept as
// typed and read by the field's rules.
class SpinFieldModel {
 public:
  struct Settings {
    double minimum = 0;
    double maximum = 0;  // equal bounds mean "no bounds"
    double step = 1;
    double initial = 0;
    bool integer = true;  // integer fields parse only whole numbers
    int width = 0;        // text padded on the left with blanks to this many characters
  };

  explicit SpinFieldModel(const Settings& settings);

  // Puts a text in place as the window is built: no handler runs.
  void Load(const QString& text) { Adopt(text); }

  // Clamps, formats and raises OnChange once when the text changes. The program
  // sets values on its own; a value the user sets another way (assistive
  // technology's value interface) says so.
  void SetValue(double value, ChangedBy by = ChangedBy::Program);
  // The value; a typed text that is empty or unreadable reads as the lower bound.
  double Value() const;
  // What the user typed: used as it is (unclamped) and raises OnChange when it differs.
  void SetText(const QString& text);
  // Leaving the field: an out-of-range value is clamped through SetValue.
  void Clamp();
  // Arrow buttons and Up/Down keys.
  void StepBy(int steps);

  QString Text() const { return typed_ ? *typed_ : Format(value_); }
  const Settings& settings() const { return settings_; }
  bool HasBounds() const { return settings_.minimum != settings_.maximum; }
  QString Format(double value) const;

  // The change handler of the field (may be empty).
  std::function<void()> OnChange;
  // Lets a view follow the text and who changed it; called before OnChange.
  std::function<void(const QString&, ChangedBy)> OnTextShown;

 private:
  double Clamped(double value) const;
  // The value a text reads as, by the field's rules.
  double Read(const QString& text) const;
  // Keeps a text: as its value when it is what that value shows, else as typed.
  void Adopt(const QString& text);
  // The value a number shows as: whole, halves away from zero, no negative zero.
  static double Shown(double value);
  bool SameShown(double value) const;

  Settings settings_;
  double value_ = 0;                // what the field shows, unless typed_ holds a text
  std::optional<QString> typed_;  // a text that is no formatted value
};

}  // namespace earsight
