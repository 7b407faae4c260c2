#pragma once

#include <cstdint>

namespace earsight {

// The bird sweep's own state, kept from one sweep to the next: the band it
// handles next (an error leaves it at the band in progress).
struct ReductionState {
  int32_t CurrentBand = 0;
};

}  // namespace earsight
