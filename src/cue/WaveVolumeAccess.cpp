/*
 * Splits and joins the stereo volume word; a single read yields both levels, so they belong to the
 * same moment.
 */
#include "WaveVolumeAccess.h"

namespace earsight {

void GetWaveVolume(const WaveVolume& volume, uint16_t& left, uint16_t& right) {
  const uint32_t word = volume.Word();
  left = static_cast<uint16_t>(word & 0xFFFFu);
  right = static_cast<uint16_t>(word >> 16);
}

void SetWaveVolume(WaveVolume& volume, uint16_t left, uint16_t right) {
  volume.SetWord(static_cast<uint32_t>(right) * 65536u + left);
}

}  // namespace earsight
