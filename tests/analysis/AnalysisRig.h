#pragma once

#include <QPointF>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>

#include "acquisition/MainPanel.h"
#include "acquisition/Unit1State.h"
#include "analysis/Reduction.h"
#include "session/FramePass.h"
#include "ui/AnalysisPresenter.h"
#include "cue/Balance.h"
#include "platform/WaveVolume.h"

namespace earsight::testing {

// The analysis pass wired as the program wires it, without windows: a fresh
// state, the main panel's models that show the result, the tram balance it
// cues, and the user's output volume of 300 left, 100 right (the Volume field at
// their average, 200). The bird sweep is left to each test (cues().BirdSweep).
struct AnalysisRig {
  std::unique_ptr<Unit1State> unit = std::make_unique<Unit1State>();
  MainPanel panel;
  WaveVolume volume;
  Balance balance{volume, panel.ScrollBar1, panel.DDSpinEdit1};
  Reduction reduction{*unit};
  AnalysisPresenter presenter{panel};
  FramePass pass{reduction, balance};

  AnalysisRig() {
    pass.analysed.Add([this](const AnalysisResult& result) { presenter.Show(result); });
    panel.ScrollBar1.OnChange = [this] { balance.ScrollBar1Change(); };
    panel.DDSpinEdit1.OnChange = [this] { balance.DDSpinEdit1Change(); };
    balance.SetUserVolume(300, 100);
  }

  // One pass in the mode selected in the panel, as the program runs it.
  void AnalyseFrame() { pass.Run(panel.AnalysisMode()); }
  const AnalysisResult& Result() const { return reduction.Result(); }
  CueStage& cues() { return pass.cues(); }

  // The gradient or the band step alone on the grids as they stand, shown as a
  // pass shows it; its error is raised as the step raised it.
  void ComputeGradient() { RunStep(AnalysisStep::Gradient); }
  void ComputeBands() { RunStep(AnalysisStep::BandProfile); }
  void RunStep(AnalysisStep step) {
    const AnalysisResult& result = reduction.RunStep(step);
    presenter.Show(result);
    if (result.Failed()) std::rethrow_exception(result.exception);
  }

  // A frame of width x height whose pixel (x, y) is pixel(x, y).
  template <typename PixelOf>
  void SetFrame(int width, int height, PixelOf pixel) {
    unit->MaxX = width - 1;
    unit->MaxY = height - 1;
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) unit->Pixels[x][y] = pixel(x, y);
  }
  void SetGreyFrame(int width, int height, int level) {
    SetFrame(width, height, [level](int, int) { return level * 65793; });
  }
  void SetMode(int mode) { panel.ComboBox1.SetItemIndex(mode); }

  // Marks every series with one point no pass would append, to see which a
  // pass refreshes.
  void MarkSeries() {
    for (PlotSeries* series : {&panel.Series1, &panel.Series2, &panel.Series3, &panel.Series4}) {
      series->Clear();
      series->Append(-7, -7);
    }
  }
  static bool IsMarked(const PlotSeries& series) {
    return series.Count() == 1 && series.Points()[0] == QPointF(-7, -7);
  }
};

// Fills a whole grid, inside and outside any frame, with one value.
inline void FillGrid(ValueGrid& grid, double value) {
  for (int x = 0; x < ValueGrid::kColumns; ++x)
    for (int y = 0; y < ValueGrid::kRows; ++y) grid[x][y] = value;
}

inline bool GridIs(const ValueGrid& grid, double value) {
  for (int x = 0; x < ValueGrid::kColumns; ++x)
    for (int y = 0; y < ValueGrid::kRows; ++y)
      if (!(grid[x][y] == value)) return false;
  return true;
}

inline constexpr double kSentinel = -12345.5;

}  // namespace earsight::testing
