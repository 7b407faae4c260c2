#pragma once

#include <cstdint>

namespace earsight {

// Something that makes 16-bit stereo sound at 44100 frames per second when an
// output asks for it. Render runs on the output's audio thread and must neither
// block, lock nor allocate.
class PcmSource {
 public:
  virtual ~PcmSource() = default;
  virtual void Render(int16_t* frames, int count) = 0;
};

// A continuous output that pulls from one source until stopped.
class PcmOutput {
 public:
  virtual ~PcmOutput() = default;
  // Starts pulling; false when no output device can be opened.
  virtual bool Start(PcmSource& source) = 0;
  virtual bool Running() const = 0;
  // Stops pulling; after it returns the source is no longer called.
  virtual void Stop() = 0;
};

}  // namespace earsight
