#include "Balance.h"

#include <QScopedValueRollback>
#include <QString>
#include <cmath>

#include "WaveVolumeAccess.h"
#include "core/Numerics.h"

namespace earsight {

namespace {

// A level beyond the 16-bit field is clamped into it however far beyond (a typed
// volume of 1e19 included); only a value that is not finite is an error.
uint16_t Level(Ext value) {
  if (IsFinite(value) && value > 65535) return 65535;
  if (IsFinite(value) && value < 0) return 0;
  return ClampTo<uint16_t>(TruncChecked(value), 0, 65535);
}

void Split(Ext total, double share, uint16_t& left, uint16_t& right) {
  left = Level((1 - static_cast<Ext>(share)) * total);
  right = Level(total * share);
}

}  // namespace

double RightShare(double w1, double w2) {
  if (w1 == 0 && w2 == 0) return 0.5;
  const double x = StoreDouble(DivideChecked(w2, static_cast<Ext>(w1) + w2));
  return StoreDouble((Sin(kPiExt * (static_cast<Ext>(x) - 0.5)) + 1) * 0.5);
}

Balance::Balance(WaveVolume& volume, ScrollBarModel& scrollBar1, SpinFieldModel& ddSpinEdit1)
    : volume_(volume), scrollBar1_(scrollBar1), ddSpinEdit1_(ddSpinEdit1) {}

// The field's value brought into the range of a level: typed text is not
// clamped until the field loses focus.
Ext Balance::UserLevel() const {
  const Ext value = ddSpinEdit1_.Value();
  if (value < 0) return 0;
  if (value > 65535) return 65535;
  return value;
}

void Balance::SetBalance(double w1, double w2) {
  const double e = RightShare(w1, w2);
  const int position = static_cast<int>(TruncChecked(static_cast<Ext>(scrollBar1_.Max()) * e));
  {
    const QScopedValueRollback<bool> cue(cueMovesBar_, true);
    scrollBar1_.SetPosition(position);
  }
  WriteCue(e);
}

void Balance::BalanceLevels(double w1, double w2, int32_t& left, int32_t& right) const {
  const double e = RightShare(w1, w2);
  const Ext half = UserLevel();
  left = static_cast<int32_t>(TruncChecked((1 - static_cast<Ext>(e)) * half));
  right = static_cast<int32_t>(TruncChecked(half * e));
}

void Balance::DDSpinEdit1Change() {
  uint16_t l = 0, r = 0;
  GetWaveVolume(volume_, l, r);
  const Ext average = (static_cast<Ext>(l) + r) * 0.5;
  const double share = average > 0 ? StoreDouble((static_cast<Ext>(r) / 2) / average) : 0.5;
  const Ext value = ddSpinEdit1_.Value();  // as typed: the levels are clamped, not the value
  uint16_t left = 0, right = 0;
  Split(value * 2, share, left, right);
  WriteUsersVolume(left, right);
}

void Balance::ScrollBar1Change() {
  // A cue's balance writes its own exact share once, after moving the bar: a
  // word from the bar's coarser share first would reach the sound for a moment.
  if (cueMovesBar_) return;
  const double share = StoreDouble(static_cast<Ext>(scrollBar1_.Position()) / scrollBar1_.Max());
  uint16_t left = 0, right = 0;
  Split(UserLevel() * 2, share, left, right);
  WriteUsersVolume(left, right);
}

void Balance::WriteCue(double share) {
  uint16_t left = 0, right = 0;
  Split(muted_ ? Ext(0) : UserLevel() * 2, share, left, right);
  SetWaveVolume(volume_, left, right);
}

void Balance::WriteUsersVolume(uint16_t left, uint16_t right) {
  muted_ = false;
  SetWaveVolume(volume_, left, right);
  if (OnUserVolume) OnUserVolume(volume_.Word());
}

void Balance::SetUserVolume(uint16_t left, uint16_t right) {
  muted_ = false;
  SetWaveVolume(volume_, left, right);
  ddSpinEdit1_.Load(QString::number((static_cast<double>(left) + right) * 0.5, 'g', 8));
}

void Balance::Mute() {
  if (muted_) return;
  wordBeforeMute_ = volume_.Word();
  muted_ = true;
  volume_.SetWord(0);
}

void Balance::Unmute() {
  if (!muted_) return;
  muted_ = false;
  volume_.SetWord(wordBeforeMute_);
}

}  // namespace earsight
