#pragma once

#include <functional>

#include "Balance.h"
#include "analysis/AnalysisResult.h"

namespace earsight {

// Turns a completed pass into sound: the tram modes set the stereo balance from
// their two weights, the bird mode runs the sweep. A pass that ended with an
// error cues nothing.
class CueStage {
 public:
  explicit CueStage(Balance& balance);

  void Apply(const AnalysisResult& result);

  // The bird sweep of mode 3 (the program wraps it in what must hold while it plays).
  std::function<void(const AnalysisResult&)> BirdSweep;

 private:
  Balance& balance_;
};

}  // namespace earsight
