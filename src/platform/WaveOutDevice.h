#pragma once

#include <cstdint>

#include "DoneEvent.h"

namespace earsight {

// The sound output of the tone generator: 16-bit signed stereo PCM, 44100 frames
// per second, left sample first, played in blocks of a size fixed at opening.
//
// Contract:
// - The done-event given to Open is signalled once when the device has opened,
//   once for every block it completes, and once when it closes.
// - A written block plays after the blocks already queued. The device copies it
//   into storage it allocated at opening, so the caller may refill its buffer at
//   once; the same buffer written again while an earlier copy is still queued is
//   queued again.
// - Reset drops every queued block, signalling the done-event once for each
//   (dropped blocks are released like completed ones).
// - Exists, Open, Reset and Close are called from the controlling thread; Write
//   from one producer thread at a time. Write neither blocks, locks nor
//   allocates.
class WaveOutDevice {
 public:
  static constexpr int32_t kSampleRate = 44100;
  static constexpr int32_t kChannels = 2;
  static constexpr int32_t kBytesPerFrame = 4;

  virtual ~WaveOutDevice() = default;

  // Whether a first output device exists.
  virtual bool Exists() = 0;
  // Opens the device for blocks of blockBytes bytes (a multiple of 4). Returns
  // false, and signals nothing, when it cannot be opened.
  virtual bool Open(int32_t blockBytes, DoneEvent& done) = 0;
  // Queues a copy of blockBytes bytes. Returns false when the device is not open
  // or its queue is full (the block is then not played).
  virtual bool Write(const void* block) = 0;
  virtual void Reset() = 0;
  // Stops playing, drops what is queued and releases the device.
  virtual void Close() = 0;
};

}  // namespace earsight
