#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace earsight {

// The stereo volume word of the program's output: left level in bits 0..15,
// right level in bits 16..31. Everything the program plays is scaled by it; the
// audio threads read it lock-free.
class WaveVolume {
 public:
  explicit WaveVolume(uint32_t word = 0xFFFFFFFFu) : word_(word) {}

  uint32_t Word() const { return word_.load(std::memory_order_relaxed); }
  void SetWord(uint32_t word) {
    word_.store(word, std::memory_order_relaxed);
    if (OnWritten) OnWritten(word);
  }
  uint16_t Left() const { return static_cast<uint16_t>(Word() & 0xFFFFu); }
  uint16_t Right() const { return static_cast<uint16_t>(Word() >> 16); }

  // Called on the writing thread after every write (persistence, views).
  std::function<void(uint32_t)> OnWritten;

 private:
  std::atomic<uint32_t> word_;
};

}  // namespace earsight
