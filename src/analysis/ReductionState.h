#pragma once

#include <cstdint>

namespace earsight {

// The analysis module's own state: the band that the bird sweep handles next.
struct ReductionState {
  int32_t CurrentBand = 0;
};

}  // namespace earsight
