/*
 * Records the sound server's output by letting parecord write raw samples into a temporary file,
 * whose size tells how far the recording has come. Start must succeed before positions mean
 * anything, and Stop ends the process before it reads the file back. The free functions save the
 * samples or search them for the first and last frame that is not silent.
 */
#include "MonitorRecorder.h"

#include "EventLoop.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace earsight::testing {

MonitorRecorder::MonitorRecorder() : path_(dir_.filePath(QStringLiteral("monitor.raw"))) {}

MonitorRecorder::~MonitorRecorder() {
  // Covers a test that ends without calling Stop.
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(2000);
  }
}

bool MonitorRecorder::ServerReachable(QString* why) {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
  if (!pactl.waitForStarted(5000)) {
    *why = QStringLiteral("pactl is not installed");
    return false;
  }
  // A server that does not answer shows as a failed exit of pactl, which is told apart from pactl
  // not starting.
  pactl.waitForFinished(5000);
  if (pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0) {
    *why = QStringLiteral("no sound server answers (run the tests under scripts/with-pulseaudio.sh)");
    return false;
  }
  return true;
}

bool MonitorRecorder::Start(QString* error) {
  process_.setStandardOutputFile(path_);
  process_.start(QStringLiteral("parecord"),
                 {QStringLiteral("--raw"), QStringLiteral("--latency-msec=10"), QStringLiteral("--format=s16le"),
                  QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                  QStringLiteral("--device=@DEFAULT_MONITOR@")});
  if (!process_.waitForStarted(5000)) {
    *error = QStringLiteral("parecord did not start");
    return false;
  }
  // A started process may not be recording yet, so this waits for 2205 frames, which is 50 ms at
  // 44100 Hz.
  if (!SpinUntil([this] { return FramesSoFar() >= 2205; }, 5000)) {
    *error = QStringLiteral("parecord records nothing");
    return false;
  }
  return true;
}

// A frame is two 16-bit samples, so 4 bytes.
int64_t MonitorRecorder::FramesSoFar() const { return QFileInfo(path_).size() / 4; }

std::vector<int16_t> MonitorRecorder::Stop() {
  process_.terminate();
  if (!process_.waitForFinished(5000)) process_.kill();
  QFile file(path_);
  std::vector<int16_t> samples;
  if (!file.open(QIODevice::ReadOnly)) return samples;
  const QByteArray data = file.readAll();
  // Dividing before multiplying drops a frame cut off at the end: 10 bytes give 4 samples, and the
  // last 2 bytes are left out.
  samples.resize(static_cast<size_t>(data.size()) / 4 * 2);
  std::memcpy(samples.data(), data.constData(), samples.size() * sizeof(int16_t));
  return samples;
}

void KeepRecording(const std::vector<int16_t>& samples, const QString& name) {
  QFile file(name + QStringLiteral(".actual"));
  if (file.open(QIODevice::WriteOnly))
    file.write(reinterpret_cast<const char*>(samples.data()), static_cast<qint64>(samples.size() * sizeof(int16_t)));
}

// A sound in either channel counts, and a negative start is taken as 0.
int64_t FirstSoundFrame(const std::vector<int16_t>& samples, int64_t from) {
  const int64_t frames = static_cast<int64_t>(samples.size() / 2);
  for (int64_t f = std::max<int64_t>(from, 0); f < frames; ++f)
    if (samples[2 * f] != 0 || samples[2 * f + 1] != 0) return f;
  return -1;
}

int64_t LastSoundFrame(const std::vector<int16_t>& samples) {
  for (int64_t f = static_cast<int64_t>(samples.size() / 2) - 1; f >= 0; --f)
    if (samples[2 * f] != 0 || samples[2 * f + 1] != 0) return f;
  return -1;
}

}  // namespace earsight::testing
