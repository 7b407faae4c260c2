// Latency of a pulse: from TogglePlayback in pulse mode to the pulse's first
// sample in the monitor of the sound server's default sink, as a reader of the
// monitor receives it (parecord at 10 ms latency). 20 pulses of the bird cue
// (multiplier 4, two squares), 300 ms apart; prints each and the median.
// Needs a sound server whose sink plays nothing else: bench/pulse-latency.sh.
#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "generator/GeneratorPanel.h"
#include "generator/Playback.h"
#include "audio/AudioEngine.h"
#include "audio/GeneratorVoice.h"
#include "audio/SoundServerBackend.h"

namespace {

using Clock = std::chrono::steady_clock;

class StderrMessages : public earsight::MessageSink {
 public:
  void ShowError(const QString& message) override { std::fprintf(stderr, "error: %s\n", qPrintable(message)); }
  void ShowMessage(const QString& message) override { std::fprintf(stderr, "message: %s\n", qPrintable(message)); }
};

// Reads the monitor on a thread of its own and notes when each frame arrived.
class MonitorReader {
 public:
  bool Start() {
    pipe_ = popen("exec parecord --raw --latency-msec=10 --format=s16le --rate=44100 --channels=2 "
                  "--device=@DEFAULT_MONITOR@",
                  "r");
    if (pipe_ == nullptr) return false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    stop_ = true;
    pclose(pipe_);  // ends parecord; the reader sees the end of the pipe
    thread_.join();
  }
  // When the first frame with sound at or after `from` was in the monitor (the
  // arrival of its chunk less the frames behind it), when its chunk arrived,
  // and its index; false if none yet.
  bool FirstSound(int64_t from, Clock::time_point& when, Clock::time_point& arrival, int64_t& frame) {
    std::lock_guard lock(mutex_);
    for (int64_t f = from; f < static_cast<int64_t>(samples_.size() / 2); ++f) {
      if (samples_[2 * f] == 0 && samples_[2 * f + 1] == 0) continue;
      // The chunk that brought it arrived when its last frame did: back off by
      // the frames after this one.
      const auto chunk = std::upper_bound(chunkEnds_.begin(), chunkEnds_.end(), f);
      const int64_t end = *chunk;
      const Clock::time_point arrived = arrivals_[chunk - chunkEnds_.begin()];
      when = arrived - std::chrono::microseconds((end - 1 - f) * 1000000 / 44100);
      arrival = arrived;
      frame = f;
      return true;
    }
    return false;
  }
  int64_t Frames() {
    std::lock_guard lock(mutex_);
    return static_cast<int64_t>(samples_.size() / 2);
  }

 private:
  void Run() {
    std::vector<char> buffer(4096);
    std::vector<char> partial;
    const int fd = fileno(pipe_);
    while (!stop_) {
      const ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      const Clock::time_point now = Clock::now();
      partial.insert(partial.end(), buffer.begin(), buffer.begin() + n);
      const size_t whole = partial.size() / 4 * 4;
      std::lock_guard lock(mutex_);
      const size_t before = samples_.size();
      samples_.resize(before + whole / 2);
      std::memcpy(samples_.data() + before, partial.data(), whole);
      partial.erase(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(whole));
      chunkEnds_.push_back(static_cast<int64_t>(samples_.size() / 2));
      arrivals_.push_back(now);
    }
  }

  FILE* pipe_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<int16_t> samples_;
  std::vector<int64_t> chunkEnds_;
  std::vector<Clock::time_point> arrivals_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int pulses = 20;
  MonitorReader monitor;
  if (!monitor.Start()) {
    std::fprintf(stderr, "cannot start parecord\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (monitor.Frames() == 0) {
    std::fprintf(stderr, "the monitor records nothing: is a sound server running?\n");
    monitor.Stop();
    return 1;
  }

  earsight::GeneratorParameters parameters;
  earsight::GeneratorPanel panel(parameters);
  earsight::WaveVolume volume;
  earsight::SoundServerBackend backend;
  earsight::AudioEngine engine(backend, &volume);
  earsight::GeneratorVoice device(engine);
  StderrMessages messages;
  earsight::Playback playback(panel, device, messages);
  // The bird cue's settings.
  panel.DDSpinEdit1.SetValue(4);
  panel.seLfreq.SetValue(400);
  panel.seRfreq.SetValue(100);
  playback.OpenAudio();
  if (!playback.IsOpen()) {
    std::fprintf(stderr, "cannot open the sound device\n");
    monitor.Stop();
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::vector<double> latencies, arrivals;
  int64_t searchFrom = monitor.Frames();
  for (int p = 0; p < pulses; ++p) {
    const Clock::time_point start = Clock::now();
    playback.TogglePlayback();
    Clock::time_point heard, arrived;
    int64_t frame = 0;
    const Clock::time_point deadline = start + std::chrono::seconds(2);
    while (!monitor.FirstSound(searchFrom, heard, arrived, frame) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "pulse %d was not heard\n", p + 1);
      continue;
    }
    const double ms = std::chrono::duration<double, std::milli>(heard - start).count();
    const double arrivalMs = std::chrono::duration<double, std::milli>(arrived - start).count();
    latencies.push_back(ms);
    arrivals.push_back(arrivalMs);
    std::printf("pulse %2d: %6.1f ms (its chunk arrived after %6.1f ms)\n", p + 1, ms, arrivalMs);
    searchFrom = frame + 1024;  // past this pulse
    std::this_thread::sleep_until(start + std::chrono::milliseconds(300));
  }
  playback.CloseAudio();
  monitor.Stop();
  if (latencies.empty()) return 1;
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  };
  const auto [low, high] = std::minmax_element(latencies.begin(), latencies.end());
  std::printf("pulses heard: %zu of %d; latency median %.1f ms, min %.1f ms, max %.1f ms; "
              "median until the reader had it %.1f ms (goal: median <= 40 ms)\n",
              latencies.size(), pulses, median(latencies), *low, *high, median(arrivals));
  return 0;
}
