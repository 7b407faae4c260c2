#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "AudioBackend.h"
#include "Voice.h"
#include "platform/WaveVolume.h"

namespace earsight {

// The program's one sound output: it mixes its voices on one timeline, applies
// the stereo volume word once to the sum of those that follow it, adds the
// others (speech), and hands the result to one back end.
//
// Threads: voices are added and removed, and the back end started and stopped,
// on the controlling thread; Render runs on the back end's thread and neither
// blocks, locks, allocates nor does I/O.
class AudioEngine {
 public:
  static constexpr int kMaxVoices = 6;
  // The mix is made in chunks of at most this many frames.
  static constexpr int kChunkFrames = 1024;
  // Under speech the cues play at a quarter of their level (12 dB lower),
  // reached and left over 20 ms so that the change makes no click.
  static constexpr int32_t kLoweredLevel = 1 << 13;  // of 1 << 15
  static constexpr int kLoweringFrames = 882;

  // volume: the word applied to the mix; null plays at full scale.
  AudioEngine(AudioBackend& backend, const WaveVolume* volume);
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  void AddVoice(Voice& voice);
  // Once it returns, the voice is no longer called.
  void RemoveVoice(Voice& voice);

  // Whether a device to play on exists.
  bool DeviceExists() { return backend_.DeviceExists(); }
  // Starts the back end unless it runs; false when it cannot play.
  bool EnsureRunning();
  bool Running() const { return backend_.Running(); }
  void Stop() { backend_.Stop(); }
  AudioBackend& Backend() { return backend_; }
  // Why playing broke down since the back end started; empty while all is well.
  // Never waits for the back end's thread.
  QString Failure() const { return backend_.Failure(); }

  // Back end thread: mixes at least minFrames and at most maxFrames into out
  // (interleaved stereo). Between the two it stops where a voice would run out
  // of data still on its way, so a late block delays the stream instead of
  // tearing a gap into it. Returns the frames rendered.
  int Render(int16_t* out, int maxFrames, int minFrames);

  // Back end thread: whether a voice streams blocks that are still on their way.
  bool StreamOpen();

  // Frames rendered since the engine was made.
  int64_t Timeline() const { return timeline_.load(std::memory_order_acquire); }

 private:
  void MixChunk(int16_t* out, int frames);
  // Scales the cues' sum toward the level that speech asks for.
  void LowerUnderSpeech(int32_t* mix, int frames, bool lowered);

  AudioBackend& backend_;
  const WaveVolume* volume_;
  std::array<std::atomic<Voice*>, kMaxVoices> voices_{};
  std::unique_ptr<int32_t[]> mix_;
  std::atomic<int64_t> timeline_{0};
  std::atomic<bool> rendering_{false};
  int32_t cueLevel_ = 1 << 15;  // the render's own: the cues' level now
};

// Scales interleaved stereo samples by the levels of a stereo volume word (left
// level in bits 0..15, right in 16..31; 0xFFFF leaves a channel unchanged) and
// limits them to 16 bits. `in` may hold the sum of several voices.
void ApplyVolume(int16_t* out, const int32_t* in, size_t words, uint32_t volumeWord);

}  // namespace earsight
