#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ReductionState.h"
#include "acquisition/MainPanel.h"
#include "acquisition/Unit1State.h"
#include "cue/Balance.h"

namespace earsight {

// The analysis pass over the frame in Pixels, in the mode selected in the main
// window: normalised brightness, and per mode the half means, the gradient, the
// band profile and the stereo balance. A pass allocates nothing and copies no
// grid; a floating-point error ends it at the failing step, leaving what was
// already written.
class Reduction {
 public:
  Reduction(Unit1State& unit, MainPanel& panel, ReductionState& state, Balance& balance);

  void AnalyseFrame();

  // The steps of the modes, on the module's grids, each with its drawing and
  // chart series.
  void ComputeGradient();
  void ComputeBands();
  void BandExtremes(int32_t k, int32_t& MaxCol, int32_t& MinCol);

  // The bird sweep of mode 3, run after the band profile (filled in by the
  // generator side of the program).
  std::function<void()> BirdSweep;

  // The half means of the last pass, in the modes that take them; empty when the
  // last pass did not reach them (for reports).
  std::optional<double> LeftMean;
  std::optional<double> RightMean;

 private:
  void TakeHalfMeans(const ValueGrid& grid);

  Unit1State& unit_;
  MainPanel& panel_;
  ReductionState& state_;
  Balance& balance_;
};

}  // namespace earsight
