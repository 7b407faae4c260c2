#include "SpeechVoice.h"

#include <algorithm>
#include <cmath>

namespace earsight {

SpeechVoice::SpeechVoice(AudioEngine& engine) : engine_(engine) { engine_.AddVoice(*this); }

SpeechVoice::~SpeechVoice() { engine_.RemoveVoice(*this); }

bool SpeechVoice::Queue(std::vector<int16_t>&& samples) {
  Reclaim();
  const uint64_t written = written_.load(std::memory_order_relaxed);
  if (written - reclaimed_ >= kSlots) return false;
  slots_[written % kSlots] = std::move(samples);
  written_.store(written + 1, std::memory_order_release);
  return true;
}

void SpeechVoice::Reclaim() {
  const uint64_t played = played_.load(std::memory_order_acquire);
  for (; reclaimed_ < played; ++reclaimed_) {
    std::vector<int16_t>().swap(slots_[reclaimed_ % kSlots]);
  }
}

void SpeechVoice::SetLevel(double level) {
  level_.store(static_cast<int32_t>(std::lround(std::clamp(level, 0.0, 1.0) * (1 << 15))));
}

void SpeechVoice::MixInto(int32_t* mix, int frames, int64_t) {
  const bool held = held_.load();
  const int64_t level = level_.load(std::memory_order_relaxed);
  uint64_t played = played_.load(std::memory_order_relaxed);
  const uint64_t cutTo = cutTo_.load(std::memory_order_acquire);
  // A cut text that has not begun is dropped whole; one being heard fades out.
  if (played < cutTo && position_ == 0) {
    played = cutTo;
    played_.store(played, std::memory_order_release);
  }
  // Held between texts, the next one does not begin even with a fade.
  if (held && position_ == 0) fade_ = 0;
  bool heard = false;
  for (int i = 0; i < frames;) {
    if (played == written_.load(std::memory_order_acquire)) break;
    const bool cut = played < cutTo;
    const bool fadingOut = held || cut;
    if (fadingOut && fade_ == 0) {
      if (!cut) break;
      // Faded out: the cut text and those queued before the cut are done.
      position_ = 0;
      played = cutTo;
      played_.store(played, std::memory_order_release);
      continue;
    }
    const std::vector<int16_t>& text = slots_[played % kSlots];
    if (position_ < text.size()) {
      fade_ = std::clamp(fade_ + (fadingOut ? -1 : 1), 0, static_cast<int32_t>(kFadeFrames));
      const auto sample = static_cast<int32_t>(text[position_++] * level * fade_ / (int64_t{kFadeFrames} << 15));
      mix[2 * i] += sample;
      mix[2 * i + 1] += sample;
      heard = heard || (fade_ > 0 && level > 0);
      ++i;
    }
    // A text is played as its last sample is mixed, so its slot is free at once.
    if (position_ >= text.size()) {
      position_ = 0;
      played_.store(++played, std::memory_order_release);
    }
  }
  sounding_.store(heard, std::memory_order_relaxed);
}

}  // namespace earsight
