#include "WavFile.h"

#include <sndfile.h>

namespace earsight::testing {

WavFile ReadWav(const QString& path) {
  WavFile wav;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
  if (file == nullptr) return wav;
  wav.sampleRate = info.samplerate;
  wav.channels = info.channels;
  wav.format = info.format;
  wav.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  wav.ok = sf_readf_short(file, wav.samples.data(), info.frames) == info.frames;
  sf_close(file);
  return wav;
}

}  // namespace earsight::testing
