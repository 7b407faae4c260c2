/*
 * Turns cue values and settings into short English phrases. The functions share no state and work
 * only from their arguments. Limits and missing values are mostly handled first with a phrase of
 * their own, and what is left gets a number.
 */
#include "CueWords.h"

#include <algorithm>
#include <QStringList>
#include <cmath>

namespace earsight {

QString TramWords(int leftLevel, int rightLevel, int barPosition, int barMax) {
  const double total = static_cast<double>(leftLevel) + rightLevel;
  // The right channel's share of both levels. With both at 0 the bar's position stands in, and
  // without a usable bar the middle. Levels 10000 and 30000 give 0.75, "tram 75 percent right"; a
  // share of 0.2 is told from the other side, as 80 percent left.
  const double right = total > 0 ? rightLevel / total : (barMax > 0 ? static_cast<double>(barPosition) / barMax : 0.5);
  const int percent = static_cast<int>(std::lround(right * 100));
  if (percent == 50) return QStringLiteral("tram in the middle");
  if (percent > 50) return QStringLiteral("tram %1 percent right").arg(percent);
  return QStringLiteral("tram %1 percent left").arg(100 - percent);
}

QString BirdWords(const std::vector<BirdBand>& bands, int maxX) {
  if (bands.empty()) return QStringLiteral("no bird cue yet");
  QStringList parts;
  for (const BirdBand& band : bands) {
    // Column 160 with maxX 639 gives 25.04, told as 25 percent; a maxX of 0 gives 0 rather than a
    // division by zero.
    const int percent = maxX > 0 ? static_cast<int>(std::lround(100.0 * band.MaxCol / maxX)) : 0;
    parts << QStringLiteral("band %1, strongest edge %2 percent from the left").arg(band.band).arg(percent);
  }
  return parts.join(QStringLiteral(". "));
}

QString ModeWords(int mode, const QString& item) {
  // Modes count from 0 in the code and from 1 in speech; a negative one means no choice.
  if (mode < 0) return QStringLiteral("no analysis mode chosen");
  return QStringLiteral("mode %1, %2").arg(mode + 1).arg(item);
}

QString LatencyWords(double medianMs, int count) {
  if (count == 0) return QStringLiteral("no latency measured yet");
  return QStringLiteral("latency %1 milliseconds, median of %2 frames").arg(std::lround(medianMs)).arg(count);
}

QString BandPlaceWords(int band, int bands) {
  // Tested before the bottom, so a single band is called the top.
  if (band == 1) return QStringLiteral("band 1, top");
  if (band == bands) return QStringLiteral("band %1, bottom").arg(band);
  return QStringLiteral("band %1").arg(band);
}

QString VolumeWords(double value, double maximum) {
  // Together the two limit tests leave only values between 0 and maximum, so the division below
  // never meets a maximum of 0. A value of 0.3 out of 100 would round to 0, but is told as 1
  // percent.
  if (value >= maximum) return QStringLiteral("volume at maximum");
  if (value <= 0) return QStringLiteral("volume at 0, silent");
  // A share a listener can place; the field's own number stays on screen and
  // in the run's lines. Between the limits it never rounds onto them.
  const long percent = std::clamp(std::lround(value * 100 / maximum), 1L, 99L);
  return QStringLiteral("volume %1 percent").arg(percent);
}

QString BalanceWords(int position, int maximum) {
  if (position >= maximum) return QStringLiteral("balance at full right");
  if (position <= 0) return QStringLiteral("balance at full left");
  // Doubling avoids a rounded half: with a maximum of 127 no position is the exact middle, and 63
  // is told as "balance 63 of 127".
  if (2 * position == maximum) return QStringLiteral("balance in the middle");
  return QStringLiteral("balance %1 of %2").arg(position).arg(maximum);
}

QString SpeechRateWords(double rate) {
  // Rounded before the limits are tested, so 0.996 already counts as the fastest; -0.25 becomes
  // "minus 25 percent".
  const long percent = std::lround(rate * 100);
  if (percent >= 100) return QStringLiteral("speech at its fastest");
  if (percent <= -100) return QStringLiteral("speech at its slowest");
  if (percent == 0) return QStringLiteral("speech at normal speed");
  return QStringLiteral("speech rate %1 %2 percent").arg(percent > 0 ? QLatin1String("plus") : QLatin1String("minus")).arg(std::abs(percent));
}

QString SpeechVolumeWords(double volume) {
  const long percent = std::lround(volume * 100);
  if (percent >= 100) return QStringLiteral("speech volume at maximum");
  return QStringLiteral("speech volume %1 percent").arg(percent);
}

}  // namespace earsight
