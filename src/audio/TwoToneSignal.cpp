/*
 * Renders two faded tones and the gap between them into one stereo buffer during construction, so
 * that on the audio thread only additions remain. Play passes its request through the restart flag
 * alone, which leaves the read position to MixInto.
 */
#include "TwoToneSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/AudioFormat.h"

namespace earsight {

namespace {

constexpr double kLevel = 12000;     // of 32767: clear, not harsh
constexpr int kFadeFrames = 220;     // 5 ms, so that no tone starts or ends with a click

void AppendTone(std::vector<int16_t>& samples, double hz) {
  for (int i = 0; i < TwoToneSignal::kToneFrames; ++i) {
    const int edge = std::min(i, TwoToneSignal::kToneFrames - 1 - i);
    const double fade = std::min(1.0, static_cast<double>(edge) / kFadeFrames);
    const auto value = static_cast<int16_t>(
        std::lround(kLevel * fade * std::sin(2 * std::numbers::pi * hz * i / kSampleRate)));
    samples.push_back(value);
    samples.push_back(value);
  }
}

}  // namespace

TwoToneSignal::TwoToneSignal(AudioEngine& engine) : engine_(engine) {
  AppendTone(samples_, kFirstHz);
  samples_.insert(samples_.end(), 2 * static_cast<size_t>(kGapFrames), 0);
  AppendTone(samples_, kSecondHz);
  // Starting at the end (5292 + 1764 + 5292 = 12348 frames) keeps the voice silent until Play.
  // This must precede AddVoice, after which the audio thread may call MixInto.
  next_ = samples_.size() / 2;
  engine_.AddVoice(*this);
}

TwoToneSignal::~TwoToneSignal() { engine_.RemoveVoice(*this); }

bool TwoToneSignal::Play() {
  if (!engine_.EnsureRunning()) return false;
  restart_.store(true);
  return true;
}

void TwoToneSignal::MixInto(int32_t* mix, int frames, int64_t) {
  if (restart_.exchange(false)) next_ = 0;
  const size_t total = samples_.size() / 2;
  // Once the signal has finished, next_ equals total, so count is 0 and nothing is added.
  const size_t count = std::min(total - std::min(next_, total), static_cast<size_t>(frames));
  const int16_t* from = samples_.data() + 2 * next_;
  for (size_t j = 0; j < 2 * count; ++j) mix[j] += from[j];
  next_ += count;
}

}  // namespace earsight
