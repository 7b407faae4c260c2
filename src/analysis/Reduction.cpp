#include "Reduction.h"

namespace earsight {

Reduction::Reduction(Unit1State& unit, MainPanel& panel, ReductionState& state, Balance& balance)
    : unit_(unit), panel_(panel), state_(state), balance_(balance) {}

void Reduction::AnalyseFrame() {
  // The pass arrives with the analysis routines.
}

}  // namespace earsight
