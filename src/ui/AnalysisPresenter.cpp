/*
 * Puts the results of an analysis pass on the main panel. Show goes through the steps the pass
 * completed, painting images on the canvas and refilling the chart series that belong to them,
 * while ShowSweepBand adds the marks of one band at a time to the fourth series.
 */
#include "AnalysisPresenter.h"

#include "Renderers.h"

namespace earsight {

namespace {

void Plot(PlotSeries& series, const ChartProfile& profile) {
  series.Clear();
  for (int32_t x = 0; x < profile.count; ++x) series.Append(x, profile.value[x]);
}

// Two points at height k: for band 4 with its maximum in column 120 and minimum in column 35,
// (120, 4) and (35, 4).
void MarkExtremes(PlotSeries& series, int32_t k, const BandExtreme& extreme) {
  series.Append(extreme.MaxCol, k);
  series.Append(extreme.MinCol, k);
}

}  // namespace

AnalysisPresenter::AnalysisPresenter(MainPanel& panel) : panel_(panel) {}

void AnalysisPresenter::Show(const AnalysisResult& result) {
  if (result.Completed(AnalysisStep::BrightnessProfile)) Plot(panel_.Series1, result.brightnessProfile);
  if (result.Completed(AnalysisStep::Gradient)) {
    // The grid pointer is followed only after its step is reported complete.
    DrawGradient(*result.GradMag, result.MaxX, result.MaxY, panel_.canvas);
    Plot(panel_.Series2, result.gradientProfile);
  }
  if (result.Completed(AnalysisStep::BandProfile)) {
    DrawBands(*result.Bands, result.BandCount, result.BandHeight, result.MaxX, panel_.canvas);
    Plot(panel_.Series3, result.bandProfile);
  }
  // Mode 2 reads band 4 alone; the sweep of mode 3 marks its bands as it plays them.
  if (result.mode == 2 && result.Completed(AnalysisStep::BandExtremes)) {
    panel_.Series4.Clear();
    MarkExtremes(panel_.Series4, 4, result.extremes[4]);
  }
}

void AnalysisPresenter::ShowSweepBand(int32_t k, const BandExtreme& extreme) {
  if (k == 1) panel_.Series4.Clear();
  MarkExtremes(panel_.Series4, k, extreme);
}

}  // namespace earsight
