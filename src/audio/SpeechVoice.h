#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "AudioEngine.h"
#include "Voice.h"

namespace earsight {

// Spoken texts, already synthesised, played through the engine one after the
// other. The voice has its own level and is mixed after the output volume: the
// cues' volume, balance and mute leave it alone, so "muted" is still heard.
// Holding it fades it out within a few milliseconds, where it stands, and
// letting it go fades it back in from there.
//
// Threads: Queue (and the reclaiming it does) from one feeding thread;
// SetHeld, SetLevel and the counters from any; MixInto on the audio thread,
// which neither locks nor frees: a played text's samples are freed by the
// feeding thread's next Queue or by the destructor.
class SpeechVoice : public Voice {
 public:
  // Texts that may be queued or played and not yet freed.
  static constexpr uint32_t kSlots = 16;
  // 5 ms: long enough that holding and letting go make no click.
  static constexpr int kFadeFrames = 220;

  explicit SpeechVoice(AudioEngine& engine);
  ~SpeechVoice() override;
  SpeechVoice(const SpeechVoice&) = delete;
  SpeechVoice& operator=(const SpeechVoice&) = delete;

  // Adds one text's mono samples at the engine's rate, taking them; false
  // while every slot is taken, leaving them with the caller to try again once
  // one has been played.
  bool Queue(std::vector<int16_t>&& samples);
  void SetHeld(bool held) { held_.store(held); }
  // Ends the text being played (with a short fade) and drops those queued
  // before this call; texts queued after it play as usual.
  void Cut() { cutTo_.store(written_.load(std::memory_order_acquire), std::memory_order_release); }
  // Whether a text is being heard now (not between texts, not held silent).
  bool Sounding() const { return sounding_.load(std::memory_order_relaxed); }
  // 0..1 of the samples as synthesised.
  void SetLevel(double level);
  // Texts queued since the voice was made, and those played to their end.
  uint64_t Queued() const { return written_.load(std::memory_order_acquire); }
  uint64_t Played() const { return played_.load(std::memory_order_acquire); }

  void MixInto(int32_t* mix, int frames, int64_t at) override;
  bool FollowsOutputVolume() const override { return false; }
  bool LowersOthers() const override { return Sounding(); }

 private:
  void Reclaim();

  AudioEngine& engine_;
  std::array<std::vector<int16_t>, kSlots> slots_;
  // Monotonic counts: written by the feeding thread, played by the render,
  // reclaimed by the feeding thread. A slot is reused once it is reclaimed.
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> played_{0};
  uint64_t reclaimed_ = 0;
  std::atomic<bool> held_{false};
  std::atomic<uint64_t> cutTo_{0};  // texts below this count are cut
  std::atomic<bool> sounding_{false};
  std::atomic<int32_t> level_{1 << 15};  // of 1 << 15
  // The render's own: where it stands in the text being played, and the fade.
  size_t position_ = 0;
  int32_t fade_ = kFadeFrames;  // kFadeFrames: fully heard; 0: silent
};

}  // namespace earsight
