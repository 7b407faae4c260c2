#pragma once

#include <QPointer>
#include <QXYSeries>

#include "platform/PlotSeries.h"

namespace earsight {

// A plot series shown in a chart: its points replace the chart series' own,
// until the chart series goes.
inline PlotSeries::Display ShowIn(QXYSeries* series) {
  return [series = QPointer<QXYSeries>(series)](const QList<QPointF>& points) {
    if (!series.isNull()) series->replace(points);
  };
}

}  // namespace earsight
