#pragma once

#include <cstdint>
#include <functional>

#include "Reduction.h"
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
// pitch the band number. Each band is started as one pulse, 20 ms apart.
class BirdSweep {
 public:
  struct Output {
    std::function<bool()> isOpen;            // the generator's output
    std::function<void()> openAudio;
    std::function<void()> togglePlayback;
    std::function<void(int)> sleepMs;
  };

  BirdSweep(Unit1State& unit, MainPanel& panel, ReductionState& state, Balance& balance, Reduction& reduction,
            GeneratorPanel& generator, Output output);

  void Run();

  // Told about each band after its pulse was started (reports, speech).
  std::function<void(const BirdBand&)> OnBand;

 private:
  void Band(int32_t k);

  Unit1State& unit_;
  MainPanel& panel_;
  ReductionState& state_;
  Balance& balance_;
  Reduction& reduction_;
  GeneratorPanel& generator_;
  Output output_;
};

}  // namespace earsight
