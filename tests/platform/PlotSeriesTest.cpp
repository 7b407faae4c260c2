/*
 * Checks a series that collects points sorted by x and passes them to a chart callback on Flush.
 * Append and Clear only alter the series; the chart sees the result at the next Flush, and a Flush
 * without changes in between does not call it.
 */
#include <gtest/gtest.h>

#include <QList>
#include <QPointF>

#include "platform/PlotSeries.h"

namespace earsight {
namespace {

TEST(PlotSeries, KeepsPointsInAscendingXWithNewPointsAfterEqualX) {
  PlotSeries series(8);
  series.Append(0, 1);
  series.Append(5, 2);
  series.Append(3, 3);
  series.Append(3, 4);  // goes after the earlier x = 3
  series.Append(-1, 5);
  const QList<QPointF> expected = {{-1, 5}, {0, 1}, {3, 3}, {3, 4}, {5, 2}};
  EXPECT_EQ(series.Points(), expected);
}

TEST(PlotSeries, FlushHandsThePointsToTheChartOnlyWhenChanged) {
  PlotSeries series(4);
  QList<QPointF> chart;
  series.Attach([&chart](const QList<QPointF>& points) { chart = points; });
  series.Append(1, 2);
  series.Append(2, 3);
  series.Flush();
  ASSERT_EQ(chart.count(), 2);
  EXPECT_EQ(chart.at(1), QPointF(2, 3));
  // Emptied by hand so that a needless second hand-over would show up as two points.
  chart.clear();
  series.Flush();  // nothing changed since the last flush
  EXPECT_EQ(chart.count(), 0);
  series.Clear();
  series.Flush();
  EXPECT_EQ(chart.count(), 0);
  EXPECT_EQ(series.Count(), 0);
}

TEST(PlotSeries, ReservedStorageSurvivesClearAndFlush) {
  PlotSeries series(400);
  QList<QPointF> chart;
  series.Attach([&chart](const QList<QPointF>& points) { chart = points; });
  for (int i = 0; i < 352; ++i) series.Append(i, i);
  const QPointF* storage = series.Points().constData();
  // The chart keeps the list it is given. QList copies share their buffer, so handing over the
  // series' own list would force new storage at the next change.
  series.Flush();
  series.Clear();
  for (int i = 0; i < 352; ++i) series.Append(i, -i);
  // Same buffer: clearing and flushing never forced a reallocation.
  EXPECT_EQ(series.Points().constData(), storage);
}

}  // namespace
}  // namespace earsight
