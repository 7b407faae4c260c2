#pragma once

#include <QList>
#include <QPointF>
#include <functional>
#include <initializer_list>
#include <optional>

namespace earsight {

// A chart series as the program sees it: clear, and append a point that goes after
// the last point whose x is not greater. Points are buffered in storage reserved
// up front, so a pass that fills a series allocates nothing; the chart receives
// the whole buffer in one replace when the view is refreshed (Flush).
class PlotSeries {
 public:
  explicit PlotSeries(qsizetype capacity = 0);

  void Clear();
  void Append(double x, double y);
  // Keeps room for at least n points, so that filling them allocates nothing.
  void Reserve(qsizetype n);

  const QList<QPointF>& Points() const { return points_; }
  qsizetype Count() const { return points_.size(); }

  // What shows these points: a chart series' replace (none for headless runs).
  using Display = std::function<void(const QList<QPointF>& points)>;
  void Attach(Display display);
  // Hands the points to the chart if they changed since the last flush; true when it did.
  bool Flush();

 private:
  QList<QPointF> points_;
  Display display_;
  bool dirty_ = false;
};

struct ValueRange {
  double low = 0;
  double high = 0;
};

// The range of the points' x (or y) over all the given series; none when they hold no point.
std::optional<ValueRange> RangeOfX(std::initializer_list<const PlotSeries*> series);
std::optional<ValueRange> RangeOfY(std::initializer_list<const PlotSeries*> series);

}  // namespace earsight
