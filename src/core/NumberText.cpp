/*
 * Converts text with Qt's locale-independent parsers and writes the result only once it passes the
 * inclusive range check.
 */
#include "NumberText.h"

#include <cmath>

namespace earsight {

bool ParseInt(const QString& text, int low, int high, int& out) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value < low || value > high) return false;
  out = value;
  return true;
}

bool ParseNumber(const QString& text, double low, double high, double& out) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value) || value < low || value > high) return false;
  out = value;
  return true;
}

}  // namespace earsight
