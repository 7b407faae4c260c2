#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "AudioEngine.h"
#include "Voice.h"

namespace earsight {

// A short falling pair of sine tones, the same in both ears, played through the
// engine when something went wrong and there is no voice to say it. The tones
// lie above the bird pulses' fundamentals (80..560 and 130..910 Hz) and are
// pure, unlike the tram sound's noise.
//
// Threads: Play on the controlling thread; MixInto on the audio thread.
class TwoToneSignal : public Voice {
 public:
  static constexpr double kFirstHz = 1320;
  static constexpr double kSecondHz = 990;
  static constexpr int kToneFrames = 5292;  // 120 ms each
  static constexpr int kGapFrames = 1764;   // 40 ms between them

  explicit TwoToneSignal(AudioEngine& engine);
  ~TwoToneSignal() override;
  TwoToneSignal(const TwoToneSignal&) = delete;
  TwoToneSignal& operator=(const TwoToneSignal&) = delete;

  // Starts the signal from its beginning (once more if it was playing); false
  // when there is no output to play it on.
  bool Play();

  void MixInto(int32_t* mix, int frames, int64_t at) override;

 private:
  AudioEngine& engine_;
  std::vector<int16_t> samples_;  // interleaved stereo, made once
  std::atomic<bool> restart_{false};
  // The render's own: the next frame to play; past the end when silent.
  size_t next_ = 0;
};

}  // namespace earsight
