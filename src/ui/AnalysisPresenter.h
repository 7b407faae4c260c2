#pragma once

#include <cstdint>

#include "acquisition/MainPanel.h"
#include "analysis/AnalysisResult.h"

namespace earsight {

// The main window's view of the analysis: paints the grey images and fills the
// chart series from a pass's result. What the pass did not compute keeps what an
// earlier pass showed.
class AnalysisPresenter {
 public:
  explicit AnalysisPresenter(MainPanel& panel);

  void Show(const AnalysisResult& result);

  // The bird sweep marks each band's extremes as it starts it; band 1 starts
  // the marks afresh.
  void ShowSweepBand(int32_t k, const BandExtreme& extreme);

 private:
  MainPanel& panel_;
};

}  // namespace earsight
