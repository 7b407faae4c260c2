#pragma once

#include <cstdint>

namespace earsight {

// Everything the program plays: 16-bit signed stereo PCM at 44100 frames per
// second, left sample first.
inline constexpr int32_t kSampleRate = 44100;
inline constexpr int32_t kChannels = 2;
inline constexpr int32_t kBytesPerFrame = 4;

// Milliseconds to frames, truncated.
constexpr int64_t FramesForMs(int64_t ms) { return ms * kSampleRate / 1000; }

}  // namespace earsight
