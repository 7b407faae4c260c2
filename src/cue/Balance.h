#pragma once

#include <cstdint>
#include <functional>

#include "core/Extended.h"
#include "platform/ControlModels.h"
#include "platform/SpinFieldModel.h"
#include "platform/WaveVolume.h"

namespace earsight {

// The right share of two weights: e = (sin(pi (w2 / (w1 + w2) - 0.5)) + 1) / 2.
// Both weights zero give the middle, 0.5.
double RightShare(double w1, double w2);

// Stereo balance of the output volume, and the main window's Volume field and
// balance bar. Levels beyond 65535 are clamped into the 16-bit field.
//
// The level is the user's: the Volume field holds it (the average of the two
// channels), and every balance, a cue's or the user's, splits twice that level.
// Taking the total from the word the last cue left instead would lose a step to
// truncation with each cue, and far more to clamping off the middle, until the
// program fell silent.
class Balance {
 public:
  Balance(WaveVolume& volume, ScrollBarModel& scrollBar1, SpinFieldModel& ddSpinEdit1);

  // Moves the balance bar to the share of the two weights and writes the volume
  // with that share of the user's total.
  void SetBalance(double w1, double w2);
  // The levels of that share of the user's level; writes nothing.
  void BalanceLevels(double w1, double w2, int32_t& left, int32_t& right) const;

  // Change handlers of the Volume field (keeps the share, sets the average) and
  // of the balance bar (keeps the user's total, sets a linear share).
  void DDSpinEdit1Change();
  void ScrollBar1Change();

  // The volume as the user left it, for a start without windows: the word, and
  // the Volume field at the exact average of its levels, set without its change
  // handler so that the word stays as given.
  void SetUserVolume(uint16_t left, uint16_t right);

  // Silences everything the program plays. Cues meanwhile move the bar and keep
  // the silence; a volume or a balance the user sets ends it, and so does
  // Unmute, which gives back the word that muting replaced.
  void Mute();
  void Unmute();
  bool Muted() const { return muted_; }

  // After each write the user made (the Volume field, the balance bar moved by
  // hand), with the word written: the volume to keep between runs. Cues and
  // muting never call it.
  std::function<void(uint32_t)> OnUserVolume;

 private:
  Ext UserLevel() const;
  // A cue's balance: this share of the user's total, or silence while muted.
  void WriteCue(double share);
  void WriteUsersVolume(uint16_t left, uint16_t right);

  WaveVolume& volume_;
  ScrollBarModel& scrollBar1_;
  SpinFieldModel& ddSpinEdit1_;
  bool cueMovesBar_ = false;
  bool muted_ = false;
  uint32_t wordBeforeMute_ = 0;
};

}  // namespace earsight
