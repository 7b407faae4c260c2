#pragma once

#include <cstdint>

#include "platform/ControlModels.h"
#include "platform/SpinFieldModel.h"
#include "platform/WaveVolume.h"

namespace earsight {

// The right share of two weights: e = (sin(pi (w2 / (w1 + w2) - 0.5)) + 1) / 2.
// Both weights zero give the middle, 0.5.
double RightShare(double w1, double w2);

// Stereo balance of the output volume, and the main window's Volume field and
// balance bar. Levels beyond 65535 are clamped into the 16-bit field.
class Balance {
 public:
  Balance(WaveVolume& volume, ScrollBarModel& scrollBar1, SpinFieldModel& ddSpinEdit1);

  // Moves the balance bar to the share of the two weights and writes the volume
  // with that share and the current total.
  void SetBalance(double w1, double w2);
  // The levels of that share at half the current total; writes nothing.
  void BalanceLevels(double w1, double w2, int32_t& left, int32_t& right) const;

  // Change handlers of the Volume field (keeps the share, sets the average) and
  // of the balance bar (keeps the total, sets a linear share).
  void DDSpinEdit1Change();
  void ScrollBar1Change();

 private:
  WaveVolume& volume_;
  ScrollBarModel& scrollBar1_;
  SpinFieldModel& ddSpinEdit1_;
};

}  // namespace earsight
