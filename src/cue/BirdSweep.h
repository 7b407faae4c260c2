#pragma once

#include <cstdint>
#include <functional>

#include "Balance.h"
#include "ReductionState.h"
#include "analysis/AnalysisResult.h"
#include "core/Listeners.h"
#include "generator/GeneratorPanel.h"

namespace earsight {

// What the sweep did for one band: the extreme columns, the levels for them, and
// the six generator fields as they stand after being set.
struct BirdBand {
  int32_t band = 0;
  int32_t MaxCol = 0, MinCol = 0;
  int32_t L1 = 0, R1 = 0, L2 = 0, R2 = 0;
  int32_t se1LLev = 0, se1RLev = 0, se2LLev = 0, se2RLev = 0, seLfreq = 0, seRfreq = 0;
};

// The seven birds: for each band from CurrentBand to 7, the column of its
// largest value becomes the first song and the column of its smallest the
// second; the stereo place follows the column, the loudness the value, the
// pitch the band number. Each band is started as one pulse; the pulses queue in
// the output one after another, so nothing here waits for them.
class BirdSweep {
 public:
  struct Output {
    std::function<bool()> isOpen;  // the generator's output
    std::function<void()> openAudio;
    std::function<void()> togglePlayback;
  };

  BirdSweep(ReductionState& state, Balance& balance, GeneratorPanel& generator, Output output);

  // Plays the bands of a completed mode-3 pass, whose result holds every
  // band's extremes. An error ends the sweep in the band in progress, which
  // the next sweep starts from.
  void Run(const AnalysisResult& result);

  // Each band as it starts (before anything can fail in it), then after its
  // pulse was started.
  Listeners<int32_t, const BandExtreme&> bandStarted;
  Listeners<const BirdBand&> bandPlayed;

 private:
  void Band(const AnalysisResult& result, int32_t k);

  ReductionState& state_;
  Balance& balance_;
  GeneratorPanel& generator_;
  Output output_;
};

}  // namespace earsight
