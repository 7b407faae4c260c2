#pragma once

// Tests of the sound server back end at a PulseAudio server of their own. The
// back end finds its server through the process's environment, which a test
// does not change under running threads, so each such test runs again in a
// child process of the test program whose runtime folder is a fresh one: the
// child starts, freezes, kills and restarts a server there as it likes, and
// the back end reaches that server only.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtGlobal>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "audio/Voice.h"
#include "support/ChildTest.h"
#include "support/EventLoop.h"
#include "support/MonitorRecorder.h"

namespace earsight::testing {

inline constexpr char kServerChildMark[] = "EARSIGHT_SOUND_SERVER_CHILD";

// Generous limits for a busy machine: each waits for a state, none measures time.
inline constexpr int kServerLimitMs = 30000;

inline bool InServerChild() { return qEnvironmentVariableIsSet(kServerChildMark); }

// What a child measured, in a line of its output that begins so; the parent
// prints such lines again, since a passing child's output is not shown.
inline constexpr char kFigureMark[] = "figure: ";

// Parent: runs the current test in a child with a runtime folder of its own.
inline ::testing::AssertionResult PassesWithARuntimeFolderOfItsOwn(int limitMs) {
  QTemporaryDir runtime;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  environment.remove(QStringLiteral("PULSE_SERVER"));
  QString output;
  ::testing::AssertionResult passed = PassesInChild(environment, kServerChildMark, limitMs, &output);
  for (const QString& line : output.split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String(kFigureMark))) std::printf("%s\n", qPrintable(line));
  return passed;
}

// Child: the runtime folder the parent made.
inline QString ChildRuntimeFolder() { return qEnvironmentVariable("XDG_RUNTIME_DIR"); }

// A voice of one constant, non-zero frame: whatever reaches the sink is heard.
class SteadyTone : public Voice {
 public:
  void MixInto(int32_t* mix, int frames, int64_t) override {
    for (int f = 0; f < 2 * frames; ++f) mix[f] += 1000;
  }
};

// Whether the server's default sink plays some sound now: half a second of its
// monitor holds a frame that is not silent.
inline ::testing::AssertionResult SinkPlaysSound() {
  MonitorRecorder recorder;
  QString why;
  if (!recorder.Start(&why)) return ::testing::AssertionFailure() << why.toStdString();
  const int64_t from = recorder.FramesSoFar();
  if (!SpinUntil([&] { return recorder.FramesSoFar() >= from + 44100 / 2; }, kServerLimitMs))
    return ::testing::AssertionFailure() << "the monitor stopped recording";
  const std::vector<int16_t> recorded = recorder.Stop();
  if (FirstSoundFrame(recorded) < 0) return ::testing::AssertionFailure() << "the sink played only silence";
  return ::testing::AssertionSuccess();
}

inline double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace earsight::testing
