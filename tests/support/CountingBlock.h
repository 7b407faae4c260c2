#pragma once

#include <cstdint>
#include <vector>

namespace earsight::testing {

// A stereo block of `frames` frames whose left samples count up from `first`
// and whose right samples are their negatives: every frame tells where it came
// from, so a gap, a repeat or a swap shows.
inline std::vector<int16_t> Counting(int frames, int first) {
  std::vector<int16_t> block(2 * static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    block[2 * f] = static_cast<int16_t>(first + f);
    block[2 * f + 1] = static_cast<int16_t>(-(first + f));
  }
  return block;
}

}  // namespace earsight::testing
