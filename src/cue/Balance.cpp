#include "Balance.h"

#include <cmath>

#include "WaveVolumeAccess.h"
#include "core/Numerics.h"

namespace earsight {

namespace {

// A level beyond the 16-bit field is clamped into it however far beyond (a typed
// volume of 1e19 included); only a value that is not finite is an error.
uint16_t Level(long double value) {
  if (std::isfinite(value) && value > 65535) return 65535;
  if (std::isfinite(value) && value < 0) return 0;
  return ClampTo<uint16_t>(TruncChecked(value), 0, 65535);
}

}  // namespace

double RightShare(double w1, double w2) {
  if (w1 == 0 && w2 == 0) return 0.5;
  const double x = StoreDouble(DivideChecked(w2, static_cast<long double>(w1) + w2));
  return StoreDouble((std::sin(kPiExt * (static_cast<long double>(x) - 0.5L)) + 1.0L) * 0.5L);
}

Balance::Balance(WaveVolume& volume, ScrollBarModel& scrollBar1, SpinFieldModel& ddSpinEdit1)
    : volume_(volume), scrollBar1_(scrollBar1), ddSpinEdit1_(ddSpinEdit1) {}

void Balance::SetBalance(double w1, double w2) {
  uint16_t l = 0, r = 0;
  GetWaveVolume(volume_, l, r);
  const double e = RightShare(w1, w2);
  scrollBar1_.SetPosition(static_cast<int>(TruncChecked(static_cast<long double>(scrollBar1_.Max()) * e)));
  const long double total = (static_cast<long double>(l) + r) * 0.5L * 2.0L;
  const uint16_t left = Level((1.0L - e) * total);
  const uint16_t right = Level(total * e);
  SetWaveVolume(volume_, left, right);
}

void Balance::BalanceLevels(double w1, double w2, int32_t& left, int32_t& right) const {
  uint16_t l = 0, r = 0;
  GetWaveVolume(volume_, l, r);
  const double e = RightShare(w1, w2);
  const long double half = (static_cast<long double>(l) + r) * 0.25L * 2.0L;
  left = static_cast<int32_t>(TruncChecked((1.0L - e) * half));
  right = static_cast<int32_t>(TruncChecked(half * e));
}

void Balance::DDSpinEdit1Change() {
  uint16_t l = 0, r = 0;
  GetWaveVolume(volume_, l, r);
  const long double average = (static_cast<long double>(l) + r) * 0.5L;
  const double share = average > 0 ? StoreDouble((r / 2.0L) / average) : 0.5;
  const long double value = ddSpinEdit1_.Value();
  SetWaveVolume(volume_, Level((1.0L - share) * (value * 2.0L)), Level((value * 2.0L) * share));
}

void Balance::ScrollBar1Change() {
  uint16_t l = 0, r = 0;
  GetWaveVolume(volume_, l, r);
  const double share = StoreDouble(static_cast<long double>(scrollBar1_.Position()) / scrollBar1_.Max());
  const long double total = (static_cast<long double>(l) + r) * 0.5L * 2.0L;
  SetWaveVolume(volume_, Level((1.0L - share) * total), Level(total * share));
}

}  // namespace earsight
