#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "AudioEngine.h"
#include "Voice.h"
#include "platform/WaveOutDevice.h"

namespace earsight {

// The tone generator's voice in the engine, seen by playback as its wave-out
// device. Blocks wait in a ring of fixed slots allocated at Open; the render
// plays them in order and signals the done-event as each one has been mixed.
//
// Pulses are placed on the engine's timeline: a pulse starts when the block
// before it has ended, and no sooner than kPulseSpacingFrames after the start
// of the pulse before it, so a sweep's pulses keep their rhythm without any
// thread sleeping for it. Blocks of a continuous stream follow each other with
// no gap; while a stream is open the voice tells the engine how far its data
// reaches, so a late block delays the sound instead of tearing it.
//
// Threads: Open, Reset and Close on the controlling thread (they briefly keep
// the render away and cut what plays); DropWaitingPulses and the writes from
// one producer at a time; MixInto and FramesReady on the audio thread. Writes
// and DropWaitingPulses neither block, lock nor allocate.
class GeneratorVoice : public Voice, public WaveOutDevice {
 public:
  // Room for a whole sweep of pulses behind one that is playing.
  static constexpr uint32_t kSlots = 8;
  // 20 ms: the rhythm of the bird sweep.
  static constexpr int64_t kPulseSpacingFrames = 882;

  explicit GeneratorVoice(AudioEngine& engine);
  ~GeneratorVoice() override;
  GeneratorVoice(const GeneratorVoice&) = delete;
  GeneratorVoice& operator=(const GeneratorVoice&) = delete;

  // WaveOutDevice
  bool Exists() override { return engine_.DeviceExists(); }
  bool Open(int32_t blockBytes, DoneEvent& done) override;
  bool Write(const void* block) override;
  bool WritePulse(const void* block) override;
  void FinishStream() override;
  void DropWaitingPulses() override;
  void Reset() override;
  void Close() override;

  // Voice
  void MixInto(int32_t* mix, int frames, int64_t at) override;
  int64_t FramesReady() const override;

  // No block waits or plays.
  bool Idle() const;
  // A pulse waits or plays (a continuous stream may play on meanwhile).
  bool PulsesPending() const;
  uint32_t Queued() const;

 private:
  enum class Kind : uint8_t { Stream, Pulse };
  struct Slot {
    std::atomic<Kind> kind{Kind::Stream};
  };
  // The producer's count of blocks pushed and the render's count of blocks
  // started live in one word, so that dropping the blocks not yet started and
  // starting the next one can never both take the same block.
  static uint64_t Pack(uint32_t head, uint32_t started) { return uint64_t{head} << 32 | started; }
  static uint32_t Head(uint64_t state) { return static_cast<uint32_t>(state >> 32); }
  static uint32_t Started(uint64_t state) { return static_cast<uint32_t>(state); }

  bool Push(const void* block, Kind kind);
  // Render: claims the front block when it may start now; false while it waits.
  bool StartFront(int64_t now);
  std::byte* Data(uint32_t index) const {
    return storage_.get() + static_cast<size_t>(index % kSlots) * static_cast<size_t>(blockBytes_);
  }
  // Keeps the render away from the ring while the controlling thread changes it.
  void Hold();
  void Release() { held_.store(false); }

  AudioEngine& engine_;
  std::unique_ptr<std::byte[]> storage_;
  std::unique_ptr<Slot[]> slots_;
  int32_t blockBytes_ = 0;
  int32_t blockFrames_ = 0;
  DoneEvent* done_ = nullptr;
  std::atomic<uint64_t> state_{0};  // Pack(blocks pushed, blocks started)
  std::atomic<uint32_t> tail_{0};   // blocks released by the render
  std::atomic<bool> open_{false};
  std::atomic<bool> held_{false};
  std::atomic<bool> mixing_{false};
  std::atomic<bool> streaming_{false};
  // The render's own state.
  int32_t frontOffset_ = 0;                 // frames of the front block already mixed
  int64_t lastPulseStart_ = INT64_MIN / 2;  // timeline frame
};

}  // namespace earsight
