#pragma once

#include <functional>

#include "platform/MediaPlayer.h"

namespace earsight {

class GeneratorPanel;

// How long a tram sound started by a cue plays: once to its end (a single
// acquisition), or round and round until stopped (a repeating run, whose ticks
// go on moving its balance).
enum class CueLength { Once, WholeRun };

// Makes the sound source of the selected mode ready: in the bird mode the tone
// generator (short square pulses in 4096-byte blocks, output opened); in the
// tram modes the tram sound, opened and played from its start.
class CuePreparation {
 public:
  CuePreparation(GeneratorPanel& generator, MediaPlayer& mediaPlayer1, std::function<void()> openAudio);

  void PrepareCue(int analysisMode, CueLength length);
  // Halts the tram sound if one is open.
  void StopTramSound();

  static constexpr char kTramSound[] = "Tramvai.mp3";

 private:
  GeneratorPanel& generator_;
  MediaPlayer& mediaPlayer1_;
  std::function<void()> openAudio_;
};

}  // namespace earsight
