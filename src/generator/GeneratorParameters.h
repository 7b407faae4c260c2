#pragma once

#include <atomic>
#include <cstdint>

namespace earsight {

// The eight parameters that the generator window and the playback worker share.
// Latest value wins: the window writes one whole value at a time, the worker
// reads each once per mono block. No lock.
struct GeneratorParameters {
  std::atomic<int32_t> Song1Freq{0};
  std::atomic<int32_t> Song2Freq{0};
  std::atomic<int32_t> Song1Shape{0};
  std::atomic<int32_t> Song2Shape{0};
  std::atomic<int32_t> Song1LeftLevel{0};
  std::atomic<int32_t> Song1RightLevel{0};
  std::atomic<int32_t> Song2LeftLevel{0};
  std::atomic<int32_t> Song2RightLevel{0};
};

}  // namespace earsight
