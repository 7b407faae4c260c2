#pragma once

#include <cstdint>

#include "platform/WaveVolume.h"

namespace earsight {

// Silences everything the program plays by writing a zero volume word, and
// gives back the word it replaced. A volume set while muted (the user's field,
// a new balance) counts as unmuting.
class Mute {
 public:
  explicit Mute(WaveVolume& volume) : volume_(volume) {}

  bool Muted() const { return muted_ && volume_.Word() == 0; }
  // Returns whether the program is muted afterwards.
  bool Toggle() {
    if (Muted()) {
      Release();
      return false;
    }
    saved_ = volume_.Word();
    muted_ = true;
    volume_.SetWord(0);
    return true;
  }
  // Unmutes if muted (the program's end keeps the user's volume, not silence).
  void Release() {
    if (Muted()) volume_.SetWord(saved_);
    muted_ = false;
  }

 private:
  WaveVolume& volume_;
  uint32_t saved_ = 0;
  bool muted_ = false;
};

}  // namespace earsight
