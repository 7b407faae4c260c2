#pragma once

#include <cstdint>

#include "SoundServerBackend.h"

namespace earsight {

class AudioEngine;
class SoundServerConnection;

// Tops one playing stream's buffer at the sound server up with what the engine
// renders, as SoundServerBackend describes: a short buffer normally, the whole
// buffer while a continuous stream plays, silence below the low-water mark,
// and a full buffer again after the stream ran dry. It also tells a server
// that stopped taking sound. Audio thread only; Feed neither allocates, locks
// nor logs.
class StreamFeeder {
 public:
  enum class Verdict {
    Playing,  // fed, or nothing was due
    Stuck,    // the server has taken nothing for too long: nothing was written
    Broken,   // the stream can no longer be written to
  };

  explicit StreamFeeder(SoundServerBackend::Timing timing) : timing_(timing) {}

  // A stream has just become ready: the first feed fills its buffer, which
  // starts it.
  void Begin(SoundServerConnection& stream, AudioEngine& engine, int64_t nowMs);
  Verdict Feed(int64_t nowMs);

 private:
  bool Write(int64_t wanted, int64_t needed);

  SoundServerBackend::Timing timing_;
  SoundServerConnection* stream_ = nullptr;
  AudioEngine* engine_ = nullptr;
  int64_t serverFrames_ = 0;    // the server's buffer for this stream
  int64_t targetFrames_ = 0;    // kept buffered while no continuous stream plays
  int64_t lowWaterFrames_ = 0;  // less than this buffered: fill in silence
  int64_t stallMs_ = 0;         // nothing taken for this long: the stream ran dry
  int64_t beganMs_ = 0;
  int64_t lastDrainMs_ = 0;
  int64_t lastRoom_ = 0;
  bool wrote_ = false;   // some sound has been handed to the server
  bool played_ = false;  // and the server has taken some since
  bool stuck_ = false;
};

}  // namespace earsight
