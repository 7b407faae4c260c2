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
// Writes 16-bit samples, interleaved when there are two channels; whether it could.
bool WriteWav(const QString& path, const std::vector<int16_t>& samples, int rate = 44100, int channels = 2);

// Whether the sizes a WAV or RF64 file's header gives (the RIFF size, and the
// data chunk's, for RF64 those of its ds64 chunk) are those of the file as it
// is on disk; why not otherwise.
bool HeaderSizesMatch(const QString& path, QString* why);

}  // namespace earsight::testing
