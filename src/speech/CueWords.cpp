/*
 * Turns cue positions, measurements and settings into short English phrases to be spoken. Each
 * function depends on its arguments alone and keeps no state, so calls need no order. They share
 * one pattern: missing data and the ends of a range are caught first and get words of their own,
 * and what lies between is rounded to a whole number.
 */
#include "CueWords.h"

#include <algorithm>
#include <QStringList>
#include <cmath>

namespace earsight {

QString TramWords(int leftLevel, int rightLevel, int barPosition, int barMax) {
  const double total = static_cast<double>(leftLevel) + rightLevel;
  // The cast of total to double keeps the sum from overflowing and this division from truncating.
  // Levels 30 and 10 give 0.25, said as "on the left, 75 percent". With both levels 0 the bar
  // decides, and without a bar range the answer is the middle.
  const double right = total > 0 ? rightLevel / total : (barMax > 0 ? static_cast<double>(barPosition) / barMax : 0.5);
  const int percent = static_cast<int>(std::lround(right * 100));
  // The side first, then how much of the sound is on it: a share, which
  // cannot be taken for a position.
  if (percent == 50) return QStringLiteral("tram in the middle");
  if (percent > 50) return QStringLiteral("tram on the right, %1 percent").arg(percent);
  return QStringLiteral("tram on the left, %1 percent").arg(100 - percent);
}

QString BirdSummaryWords(const std::vector<BirdBand>& bands, int maxX) {
  if (bands.empty()) return QStringLiteral("no bird cue yet");
  // Neighbouring bands on the same side are said together: a few seconds for
  // the whole picture.
  const auto side = [maxX](const BirdBand& band) {
    // Below 0.4 of the width is left, above 0.6 right, and both limits themselves count as middle.
    // A maxX of 0 puts every band on the left instead of dividing by zero.
    const double share = maxX > 0 ? static_cast<double>(band.MaxCol) / maxX : 0;
    return share < 0.4 ? QStringLiteral("left") : share > 0.6 ? QStringLiteral("right") : QStringLiteral("middle");
  };
  QStringList parts;
  for (size_t first = 0; first < bands.size();) {
    size_t last = first;
    // A run also ends at a gap in the band numbers: bands 1, 2 and 4, all left, become "bands 1 to
    // 2 left, band 4 left".
    while (last + 1 < bands.size() && side(bands[last + 1]) == side(bands[first]) &&
           bands[last + 1].band == bands[last].band + 1)
      ++last;
    parts << (first == last ? QStringLiteral("band %1 %2").arg(bands[first].band).arg(side(bands[first]))
                            : QStringLiteral("bands %1 to %2 %3").arg(bands[first].band).arg(bands[last].band).arg(side(bands[first])));
    first = last + 1;
  }
  return QStringLiteral("edges: ") + parts.join(QStringLiteral(", ")) + QStringLiteral(". Again for each band.");
}

QString BirdWords(const std::vector<BirdBand>& bands, int maxX) {
  if (bands.empty()) return QStringLiteral("no bird cue yet");
  QStringList parts;
  for (const BirdBand& band : bands) {
    const int percent = maxX > 0 ? static_cast<int>(std::lround(100.0 * band.MaxCol / maxX)) : 0;
    parts << QStringLiteral("band %1, strongest edge %2 percent from the left").arg(band.band).arg(percent);
  }
  return parts.join(QStringLiteral(". "));
}

QString ModeWords(int mode, const QString& item) {
  if (mode < 0) return QStringLiteral("no analysis mode chosen");
  // Modes count from 0 but are spoken from 1, so mode 0 is said as "mode 1".
  return QStringLiteral("mode %1, %2").arg(mode + 1).arg(item);
}

QString LatencyWords(double medianMs, int count) {
  if (count == 0) return QStringLiteral("no latency measured yet");
  return QStringLiteral("latency %1 milliseconds, median of %2 frames").arg(std::lround(medianMs)).arg(count);
}

QString BandPlaceWords(int band, int bands) {
  // Tested first, so a lone band is called top, not bottom.
  if (band == 1) return QStringLiteral("band 1, top");
  if (band == bands) return QStringLiteral("band %1, bottom").arg(band);
  return QStringLiteral("band %1").arg(band);
}

QString VolumeWords(double value, double maximum) {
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
  // Doubling avoids a truncated half: 5 of 10 is the middle, while an odd maximum has none.
  if (2 * position == maximum) return QStringLiteral("balance in the middle");
  return QStringLiteral("balance %1 of %2").arg(position).arg(maximum);
}

QString SpeechRateWords(double rate) {
  // Limits are judged after rounding, so 0.996 is already the fastest, and -0.25 becomes "minus 25
  // percent".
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
