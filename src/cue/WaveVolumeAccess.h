#pragma once

#include <cstdint>

#include "platform/WaveVolume.h"

namespace earsight {

// Reads the left and right level of the program's output volume.
void GetWaveVolume(const WaveVolume& volume, uint16_t& left, uint16_t& right);
// Writes the volume word right * 65536 + left.
void SetWaveVolume(WaveVolume& volume, uint16_t left, uint16_t right);

}  // namespace earsight
