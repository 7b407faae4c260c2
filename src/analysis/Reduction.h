#pragma once

#include <functional>

#include "ReductionState.h"
#include "acquisition/MainPanel.h"
#include "acquisition/Unit1State.h"
#include "cue/Balance.h"

namespace earsight {

// The analysis pass over the frame in Pixels, in the mode selected in the main
// window: normalised brightness, and per mode the half means, the gradient, the
// band profile and the stereo balance.
class Reduction {
 public:
  Reduction(Unit1State& unit, MainPanel& panel, ReductionState& state, Balance& balance);

  void AnalyseFrame();

  // The bird sweep of mode 3, run after the band profile (filled in by the
  // generator side of the program).
  std::function<void()> BirdSweep;

 private:
  Unit1State& unit_;
  MainPanel& panel_;
  ReductionState& state_;
  Balance& balance_;
};

}  // namespace earsight
