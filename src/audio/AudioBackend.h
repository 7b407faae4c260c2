#pragma once

#include <QString>

namespace earsight {

class AudioEngine;

// Where the engine's sound goes: a sound server, a WAV file, or nowhere. A back
// end calls AudioEngine::Render from a thread of its own. Start, Stop and the
// queries are called from the controlling thread.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // Whether there is a device to play on at all.
  virtual bool DeviceExists() = 0;
  // Starts pulling from the engine; false (see Error) when it cannot.
  virtual bool Start(AudioEngine& engine) = 0;
  virtual bool Running() const = 0;
  // Stops pulling; once it returns the engine is no longer called.
  virtual void Stop() = 0;
  // Why the last Start failed or what went wrong while running; empty if fine.
  virtual QString Error() const { return {}; }
  // Why playing has broken down since Start (the device went away or stopped
  // taking sound), as one sentence; empty while all is well. Polled from the
  // controlling thread: it never waits for the back end's thread.
  virtual QString Failure() const { return {}; }
  // How much sound the device holds ahead of what is heard, in frames.
  virtual int64_t LatencyFrames() const { return 0; }
};

}  // namespace earsight
