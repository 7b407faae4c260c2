#pragma once

#include <QString>
#include <functional>

#include "ChangedBy.h"

namespace earsight {

// The value behaviour of a spin field, independent of any widget: the program and
// the user both go through it, so a value set by program and a value typed by the
// user raise the same change handler under the same rules.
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
  void Load(const QString& text) { text_ = text; }

  // Clamps, formats and raises OnChange once when the text changes. The program
  // sets values on its own; a value the user sets another way (assistive
  // technology's value interface) says so.
  void SetValue(double value, ChangedBy by = ChangedBy::Program);
  // Parses the text; an empty or unreadable text reads as the lower bound.
  double Value() const;
  // What the user typed: used as it is (unclamped) and raises OnChange when it differs.
  void SetText(const QString& text);
  // Leaving the field: an out-of-range value is clamped through SetValue.
  void Clamp();
  // Arrow buttons and Up/Down keys.
  void StepBy(int steps);

  const QString& Text() const { return text_; }
  const Settings& settings() const { return settings_; }
  bool HasBounds() const { return settings_.minimum != settings_.maximum; }
  QString Format(double value) const;

  // The change handler of the field (may be empty).
  std::function<void()> OnChange;
  // Lets a view follow the text and who changed it; called before OnChange.
  std::function<void(const QString&, ChangedBy)> OnTextShown;

 private:
  double Clamped(double value) const;

  Settings settings_;
  QString text_;
};

}  // namespace earsight
