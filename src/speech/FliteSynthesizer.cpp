#include "FliteSynthesizer.h"

#include <flite/flite.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/AudioFormat.h"

// Flite's voices carry no header of their own.
extern "C" cst_voice* register_cmu_us_kal16(const char* voxdir);

namespace earsight {

namespace {

// The diphone voice: it makes a sentence in a few milliseconds, which keeps
// spoken news prompt on a small board (the cluster voices take twenty times
// as long).
cst_voice* voice = nullptr;
std::mutex turns;
constexpr float kSpeechPeak = 0.89F;  // -1 dB of full scale

struct WaveDeleter {
  void operator()(cst_wave* wave) const { delete_wave(wave); }
};

}  // namespace

FliteSynthesizer* FliteSynthesizer::Get() {
  static FliteSynthesizer* const synthesizer = []() -> FliteSynthesizer* {
    flite_init();
    voice = register_cmu_us_kal16(nullptr);
    return voice != nullptr ? new FliteSynthesizer() : nullptr;
  }();
  return synthesizer;
}

std::vector<int16_t> FliteSynthesizer::Speak(const QString& text, double rate) {
  std::unique_ptr<cst_wave, WaveDeleter> wave;
  {
    const std::lock_guard lock(turns);
    // Durations are stretched: half as long at the fastest, twice at the slowest.
    feat_set_float(voice->features, "duration_stretch", static_cast<float>(std::pow(2.0, -std::clamp(rate, -1.0, 1.0))));
    wave.reset(flite_text_to_wave(text.toUtf8().constData(), voice));
  }
  if (!wave || wave->num_samples <= 0 || wave->num_channels != 1 || wave->sample_rate <= 0) return {};

  const auto frames = static_cast<long>(wave->num_samples);
  std::vector<float> in(static_cast<size_t>(frames));
  src_short_to_float_array(wave->samples, in.data(), static_cast<int>(frames));
  const double ratio = static_cast<double>(kSampleRate) / wave->sample_rate;
  std::vector<float> out(static_cast<size_t>(std::ceil(frames * ratio)) + 1);
  SRC_DATA data{};
  data.data_in = in.data();
  data.data_out = out.data();
  data.input_frames = frames;
  data.output_frames = static_cast<long>(out.size());
  data.src_ratio = ratio;
  if (src_simple(&data, SRC_SINC_FASTEST, 1) != 0) return {};
  // Each text brought to a peak just under full scale (at most eight times
  // louder): the voice comes out well below it, and must carry over the cues.
  const auto made = out.begin() + data.output_frames_gen;
  float peak = 0;
  for (auto sample = out.begin(); sample != made; ++sample) peak = std::max(peak, std::abs(*sample));
  if (peak > 0) {
    const float gain = std::min(kSpeechPeak / peak, 8.0F);
    std::transform(out.begin(), made, out.begin(), [gain](float sample) { return sample * gain; });
  }
  std::vector<int16_t> samples(static_cast<size_t>(data.output_frames_gen));
  src_float_to_short_array(out.data(), samples.data(), static_cast<int>(samples.size()));
  return samples;
}

}  // namespace earsight
