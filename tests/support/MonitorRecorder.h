#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

namespace earsight::testing {

// Records what the default sink of the sound server plays, from its monitor,
// as 16-bit stereo 44100 Hz frames (parecord at 10 ms latency).
class MonitorRecorder {
 public:
  MonitorRecorder();
  ~MonitorRecorder();

  // Whether a sound server answers; why not, when it does not.
  static bool ServerReachable(QString* why);

  // Starts recording and returns once frames arrive.
  bool Start(QString* error);
  // Frames recorded so far (the monitor's position now, give or take its latency).
  int64_t FramesSoFar() const;
  // Stops and returns the interleaved samples.
  std::vector<int16_t> Stop();

 private:
  QTemporaryDir dir_;
  QString path_;
  QProcess process_;
};

// Writes a recording to NAME.actual in the working folder (raw 16-bit stereo
// 44100 Hz, e.g. for 'sox -t raw -r 44100 -e signed -b 16 -c 2 NAME.actual x.wav'),
// for a look at what a failing test heard.
void KeepRecording(const std::vector<int16_t>& samples, const QString& name);

// Index of the first frame with a non-zero sample at or after `from`, or -1.
int64_t FirstSoundFrame(const std::vector<int16_t>& samples, int64_t from = 0);
// Index of the last frame with a non-zero sample, or -1.
int64_t LastSoundFrame(const std::vector<int16_t>& samples);

}  // namespace earsight::testing
