#pragma once

#include <cstdint>

#include "AudioFormat.h"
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
// - Exists, Open, Reset, Close and DropWaitingPulses are called from the
//   controlling thread; the writes and FinishStream from one producer thread at
//   a time (pulses from the controlling thread). Writes neither block, lock nor
//   allocate.
class WaveOutDevice {
 public:
  static constexpr int32_t kSampleRate = earsight::kSampleRate;
  static constexpr int32_t kChannels = earsight::kChannels;
  static constexpr int32_t kBytesPerFrame = earsight::kBytesPerFrame;

  virtual ~WaveOutDevice() = default;

  // Whether a first output device exists.
  virtual bool Exists() = 0;
  // Opens the device for blocks of blockBytes bytes (a multiple of 4). Returns
  // false, and signals nothing, when it cannot be opened.
  virtual bool Open(int32_t blockBytes, DoneEvent& done) = 0;
  // Queues a copy of blockBytes bytes. Returns false when the device is not open
  // or its queue is full (the block is then not played).
  virtual bool Write(const void* block) = 0;
  // Queues a copy of a pulse: it plays after the queued blocks, and a device
  // that keeps a rhythm may start it later. Write marks the blocks as a stream,
  // which goes on until FinishStream; a pulse ends it.
  virtual bool WritePulse(const void* block) { return Write(block); }
  // No more blocks of the stream follow the ones queued.
  virtual void FinishStream() {}
  // Drops the pulses that have not started sounding, signalling the done-event
  // once for each (a new sweep replaces the rest of an old one).
  virtual void DropWaitingPulses() {}
  virtual void Reset() = 0;
  // Stops playing, drops what is queued and releases the device.
  virtual void Close() = 0;
};

}  // namespace earsight
