#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace earsight::testing {

// A WAV file read back: its format and its interleaved 16-bit samples.
struct WavFile {
  bool ok = false;
  int sampleRate = 0;
  int channels = 0;
  int format = 0;  // libsndfile's format code
  std::vector<int16_t> samples;
};

WavFile ReadWav(const QString& path);

}  // namespace earsight::testing
