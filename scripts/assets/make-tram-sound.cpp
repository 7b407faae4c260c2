// Synthesises the bundled tram sound: a few seconds of rumble, wheel clacks on
// rail joints and a bell, written as an MP3 file through libsndfile.
//
//   g++ -O2 -std=c++20 make-tram-sound.cpp -lsndfile -o make-tram-sound
//   ./make-tram-sound ../assets/Tramvai.mp3
//
// A fixed random seed makes every run write the same sound.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 6.0;
constexpr double kPi = 3.14159265358979323846;

struct Noise {
  uint32_t state = 2007;
  double Next() {  // uniform in [-1, 1)
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

// Wheels crossing a rail joint: a dull knock with a short metallic rattle.
void AddClack(std::vector<double>& out, double at, double gain, Noise& noise) {
  const int start = static_cast<int>(at * kRate);
  double low = 0;
  for (int i = 0; i < kRate / 8 && start + i < static_cast<int>(out.size()); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double knock = std::sin(2 * kPi * 95 * t) * std::exp(-t * 45);
    low += 0.25 * (noise.Next() - low);
    const double rattle = low * std::exp(-t * 70);
    out[start + i] += gain * (0.8 * knock + 0.9 * rattle);
  }
}

// The tram's bell: inharmonic partials that ring out.
void AddBell(std::vector<double>& out, double at, double gain) {
  const int start = static_cast<int>(at * kRate);
  const double partials[][3] = {{880, 1.0, 2.2}, {1870, 0.55, 3.0}, {2630, 0.35, 4.1}, {3520, 0.2, 5.5}};
  for (int i = 0; i < kRate * 2 && start + i < static_cast<int>(out.size()); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0;
    for (const auto& p : partials) v += p[1] * std::sin(2 * kPi * p[0] * t) * std::exp(-t * p[2]);
    out[start + i] += gain * v * std::min(1.0, t * 400);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.mp3\n", argv[0]);
    return 2;
  }
  const int frames = static_cast<int>(kSeconds * kRate);
  std::vector<double> mono(frames, 0.0);
  Noise noise;

  // Rumble: low-passed noise and the motor's hum, swelling slowly.
  double rumble = 0, rumble2 = 0;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    rumble += 0.02 * (noise.Next() - rumble);
    rumble2 += 0.05 * (rumble - rumble2);
    const double swell = 0.75 + 0.25 * std::sin(2 * kPi * 0.3 * t);
    const double hum = 0.12 * std::sin(2 * kPi * 55 * t) + 0.06 * std::sin(2 * kPi * 110 * t + 0.4);
    mono[i] = swell * (3.0 * rumble2 + hum);
  }
  // Clack-clack of two bogies every rail length.
  for (double at = 0.45; at < kSeconds - 0.3; at += 0.95) {
    AddClack(mono, at, 0.55, noise);
    AddClack(mono, at + 0.16, 0.45, noise);
  }
  AddBell(mono, 0.2, 0.22);
  AddBell(mono, 0.55, 0.2);

  double peak = 0;
  for (double v : mono) peak = std::max(peak, std::fabs(v));
  std::vector<float> stereo(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double fade = std::min({1.0, t / 0.05, (kSeconds - t) / 0.4});
    const float v = static_cast<float>(0.7 * mono[i] / peak * fade);
    stereo[2 * i] = v;
    stereo[2 * i + 1] = v;
  }

  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  double quality = 0.3;  // 0 best .. 1 smallest
  sf_command(file, SFC_SET_COMPRESSION_LEVEL, &quality, sizeof quality);
  const sf_count_t written = sf_writef_float(file, stereo.data(), frames);
  sf_close(file);
  if (written != frames) {
    std::fprintf(stderr, "short write to %s\n", argv[1]);
    return 1;
  }
  return 0;
}
