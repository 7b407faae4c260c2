#pragma once

#include <QString>

namespace earsight {

// Reads a whole decimal number within low..high into out; false (out unchanged)
// when the text is not one.
bool ParseInt(const QString& text, int low, int high, int& out);
// The same for a finite decimal number, fractions allowed, blanks around it too.
bool ParseNumber(const QString& text, double low, double high, double& out);

}  // namespace earsight
