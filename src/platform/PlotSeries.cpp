/*
 * Buffers chart points ordered by x and passes them on in one piece. Clear and Append change only
 * the buffer and mark it dirty; Flush gives the attached display a copy and clears the mark, so
 * repeated refreshes without changes cost nothing.
 */
#include "PlotSeries.h"

#include <algorithm>

namespace earsight {

PlotSeries::PlotSeries(qsizetype capacity) { points_.reserve(capacity); }

void PlotSeries::Reserve(qsizetype n) {
  if (points_.capacity() < n) points_.reserve(n);
}

void PlotSeries::Clear() {
  if (points_.isEmpty()) return;
  points_.resize(0);  // keeps the reserved storage
  dirty_ = true;
}

void PlotSeries::Append(double x, double y) {
  dirty_ = true;
  if (points_.isEmpty() || points_.constLast().x() <= x) {
    points_.append(QPointF(x, y));
    return;
  }
  // A late point goes behind those with an equal x: adding 2 to points at 1, 2, 2, 3 inserts at
  // position 3, before the 3.
  const auto after = std::upper_bound(points_.cbegin(), points_.cend(), x,
                                      [](double value, const QPointF& p) { return value < p.x(); });
  points_.insert(after - points_.cbegin(), QPointF(x, y));
}

void PlotSeries::Attach(Display display) {
  display_ = std::move(display);
  // A newly attached display has seen nothing yet, so the next Flush must deliver even unchanged
  // points.
  dirty_ = true;
}

bool PlotSeries::Flush() {
  if (!dirty_ || !display_) return false;
  dirty_ = false;
  // A copy, so that the chart never shares (and later forces a reallocation of)
  // the reserved buffer.
  display_(QList<QPointF>(points_.cbegin(), points_.cend()));
  return true;
}

namespace {

std::optional<ValueRange> RangeOf(std::initializer_list<const PlotSeries*> series, double (QPointF::*coordinate)() const) {
  std::optional<ValueRange> range;
  for (const PlotSeries* s : series) {
    for (const QPointF& p : s->Points()) {
      const double v = (p.*coordinate)();
      // The first point sets both ends, so values 5 and 7 give 5 to 7, not 0 to 7.
      if (!range) range = ValueRange{v, v};
      range->low = std::min(range->low, v);
      range->high = std::max(range->high, v);
    }
  }
  return range;
}

}  // namespace

std::optional<ValueRange> RangeOfX(std::initializer_list<const PlotSeries*> series) { return RangeOf(series, &QPointF::x); }
std::optional<ValueRange> RangeOfY(std::initializer_list<const PlotSeries*> series) { return RangeOf(series, &QPointF::y); }

}  // namespace earsight
