/*
 * Sums the voices in 32 bits and turns the sum into 16-bit stereo. Render settles how many frames
 * the voices can supply, then has MixChunk fill them piece by piece. Each piece mixes the voices
 * that follow the volume, lowers them under speech, scales and limits them, and adds the remaining
 * voices last. Voices sit in atomic slots, and rendering_ tells RemoveVoice when a pass may still
 * be using one.
 */
#include "AudioEngine.h"

#include <algorithm>
#include <thread>

namespace earsight {

namespace {

// The product needs 64 bits, since a sum of voices times 0xFFFF can overflow 32. With level
// 0x8000, 1000 becomes 500 and -1000 becomes -500.
inline int16_t Scaled(int64_t sample, int64_t level) {
  // Truncated toward zero, as the device scales a single voice.
  return static_cast<int16_t>(std::clamp<int64_t>(sample * level / 0xFFFF, -32768, 32767));
}

}  // namespace

void ApplyVolume(int16_t* out, const int32_t* in, size_t words, uint32_t volumeWord) {
  const int64_t levels[2] = {volumeWord & 0xFFFFu, volumeWord >> 16};
  for (size_t j = 0; j < words; j += 2) {
    out[j] = Scaled(in[j], levels[0]);
    out[j + 1] = Scaled(in[j + 1], levels[1]);
  }
}

AudioEngine::AudioEngine(AudioBackend& backend, const WaveVolume* volume)
    : backend_(backend), volume_(volume), mix_(std::make_unique<int32_t[]>(2 * kChunkFrames)) {}

// Stopped before the members go, because the back end's thread may be rendering into mix_.
AudioEngine::~AudioEngine() { backend_.Stop(); }

void AudioEngine::AddVoice(Voice& voice) {
  for (auto& slot : voices_) {
    Voice* none = nullptr;
    if (slot.compare_exchange_strong(none, &voice)) return;
  }
}

void AudioEngine::RemoveVoice(Voice& voice) {
  for (auto& slot : voices_) {
    // Set anew for each slot, because a failed exchange overwrites it with what the slot holds.
    Voice* expected = &voice;
    slot.compare_exchange_strong(expected, nullptr);
  }
  // Both sides are sequentially consistent: either the render saw the slot
  // empty, or this thread sees it rendering and waits it out.
  while (rendering_.load()) std::this_thread::yield();
}

bool AudioEngine::EnsureRunning() { return backend_.Running() || backend_.Start(*this); }

bool AudioEngine::StreamOpen() {
  rendering_.store(true);
  bool open = false;
  for (const auto& slot : voices_)
    if (const Voice* voice = slot.load(); voice != nullptr && voice->FramesReady() != Voice::kUnbounded) open = true;
  rendering_.store(false);
  return open;
}

int AudioEngine::Render(int16_t* out, int maxFrames, int minFrames) {
  rendering_.store(true);
  int64_t ready = Voice::kUnbounded;
  for (const auto& slot : voices_)
    if (const Voice* voice = slot.load()) ready = std::min(ready, voice->FramesReady());
  // With maxFrames 1024 and minFrames 256, 600 ready frames give 600, but 100 give 256. The inner
  // min keeps the clamp's bounds in order when minFrames is the larger.
  const int frames =
      static_cast<int>(std::clamp<int64_t>(ready, std::min(minFrames, maxFrames), std::max(maxFrames, 0)));
  for (int done = 0; done < frames;) {
    const int n = std::min(kChunkFrames, frames - done);
    MixChunk(out + 2 * static_cast<size_t>(done), n);
    done += n;
  }
  rendering_.store(false);
  return frames;
}

void AudioEngine::MixChunk(int16_t* out, int frames) {
  int32_t* mix = mix_.get();
  const size_t words = 2 * static_cast<size_t>(frames);
  std::fill(mix, mix + words, 0);
  const int64_t at = timeline_.load(std::memory_order_relaxed);
  bool unscaled = false;
  bool lowered = false;  // as the voices were at the end of the last chunk
  for (const auto& slot : voices_)
    if (Voice* voice = slot.load()) {
      if (voice->FollowsOutputVolume()) voice->MixInto(mix, frames, at);
      else unscaled = true;
      lowered = lowered || voice->LowersOthers();
    }
  LowerUnderSpeech(mix, frames, lowered);
  ApplyVolume(out, mix, words, volume_ != nullptr ? volume_->Word() : 0xFFFFFFFFu);
  // The finished samples go back into the sum so that the other voices join unscaled, and the
  // total is limited once more.
  if (unscaled) {
    std::copy(out, out + words, mix);
    for (const auto& slot : voices_)
      if (Voice* voice = slot.load(); voice != nullptr && !voice->FollowsOutputVolume()) voice->MixInto(mix, frames, at);
    for (size_t j = 0; j < words; ++j) out[j] = static_cast<int16_t>(std::clamp<int32_t>(mix[j], -32768, 32767));
  }
  timeline_.store(at + frames, std::memory_order_release);
}

void AudioEngine::LowerUnderSpeech(int32_t* mix, int frames, bool lowered) {
  const int32_t target = lowered ? kLoweredLevel : 1 << 15;
  if (cueLevel_ == target) {
    if (target == 1 << 15) return;  // the usual case: untouched, bit for bit
    for (int j = 0; j < 2 * frames; ++j) mix[j] = static_cast<int32_t>(int64_t{mix[j]} * target >> 15);
    return;
  }
  // Integer division makes the step 27, so the 24576 between the two levels takes 911 frames. The
  // max and min land the last step exactly on the target, which the equality test above relies on.
  constexpr int32_t step = ((1 << 15) - kLoweredLevel) / kLoweringFrames;
  for (int i = 0; i < frames; ++i) {
    cueLevel_ = lowered ? std::max(target, cueLevel_ - step) : std::min(target, cueLevel_ + step);
    mix[2 * i] = static_cast<int32_t>(int64_t{mix[2 * i]} * cueLevel_ >> 15);
    mix[2 * i + 1] = static_cast<int32_t>(int64_t{mix[2 * i + 1]} * cueLevel_ >> 15);
  }
}

}  // namespace earsight
