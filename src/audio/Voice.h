#pragma once

#include <cstdint>
#include <limits>

namespace earsight {

// One sound the engine mixes (the tram sound, the tone generator, speech). Both calls
// come from the engine's render, on the audio thread: they must neither block,
// lock, allocate nor do I/O.
class Voice {
 public:
  // No data is awaited: the voice can play on for as long as asked.
  static constexpr int64_t kUnbounded = std::numeric_limits<int64_t>::max();

  virtual ~Voice() = default;

  // Adds `frames` interleaved stereo frames, the first at timeline frame `at`,
  // to `mix`. Unscaled: the engine applies the output volume once, to the sum.
  virtual void MixInto(int32_t* mix, int frames, int64_t at) = 0;

  // How many frames the voice can play before it runs out of data that is
  // still on its way (a continuous stream whose next block is late). Rendering
  // beyond that would put a gap into the stream.
  virtual int64_t FramesReady() const { return kUnbounded; }

  // False for a voice the output volume must not scale (speech): it is added
  // after the volume has been applied to the others' sum.
  virtual bool FollowsOutputVolume() const { return true; }

  // True while the voice is heard and the others (the cues) are to be lowered
  // under it, as they are under speech.
  virtual bool LowersOthers() const { return false; }
};

}  // namespace earsight
