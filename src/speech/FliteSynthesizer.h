#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace earsight {

// Texts made into speech by the offline Flite voice, resampled to the
// engine's rate. Flite's voice is state shared by the whole process, so there
// is one synthesizer, and it makes one text at a time.
class FliteSynthesizer {
 public:
  // The process's synthesizer; null when Flite's voice cannot be loaded.
  static FliteSynthesizer* Get();

  // Mono samples at kSampleRate; rate -1 slowest .. 1 fastest. Empty when
  // Flite makes nothing of the text. Any thread; callers take turns.
  std::vector<int16_t> Speak(const QString& text, double rate);

 private:
  FliteSynthesizer() = default;
};

}  // namespace earsight
