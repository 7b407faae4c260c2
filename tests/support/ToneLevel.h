#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/AudioFormat.h"

namespace earsight::testing {

// The amplitude of one frequency in a stretch of one channel of interleaved
// stereo samples (a single bin of a Fourier transform, the Goertzel way): a
// sine of amplitude A at hz over whole periods gives about A.
inline double ToneLevel(const std::vector<int16_t>& stereo, int channel, double hz, size_t fromFrame, size_t frames) {
  const double step = 2 * std::numbers::pi * hz / kSampleRate;
  double re = 0, im = 0;
  for (size_t i = 0; i < frames && 2 * (fromFrame + i) + 1 < stereo.size(); ++i) {
    const double x = stereo[2 * (fromFrame + i) + channel];
    re += x * std::cos(step * static_cast<double>(i));
    im += x * std::sin(step * static_cast<double>(i));
  }
  return frames == 0 ? 0 : 2 * std::hypot(re, im) / static_cast<double>(frames);
}

}  // namespace earsight::testing
