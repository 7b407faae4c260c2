// How long the user-interface thread is kept from answering the keyboard while
// the bird mode runs: the program (windows shown offscreen, the demo video as
// the camera, sound to a paced clock without a card) is started, 100 ticks of
// mode 3 at a 20 ms time step are run, and a 1 ms probe timer measures the
// longest gap between two of its turns. Goal: at most 20 ms.
//
//   bench/ui-blocking.sh        (builds in Release and runs this)
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "audio/PacedClockBackend.h"
#include "windows/Program.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString video = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/demo-tram.avi");
  const int ticks = 100;

  QTemporaryDir snapshots;
  earsight::PacedClockBackend clock;
  earsight::ProgramOptions options;
  options.source.kind = earsight::CaptureSource::Kind::Media;
  options.source.location = video;
  options.snapshotDir = snapshots.path();
  options.persistentVolume = false;
  options.audioBackend = &clock;
  earsight::Program program(options);
  program.Show();
  program.panel().ComboBox1.SetItemIndex(3);
  program.panel().DDSpinEdit2.SetValue(20);

  int ticked = 0;
  std::vector<double> handlerMs;
  std::vector<double> tickAtMs;
  QElapsedTimer run;
  run.start();
  auto tick = program.Timer1().OnTimer;
  program.Timer1().OnTimer = [&] {
    tickAtMs.push_back(run.nsecsElapsed() / 1e6);
    QElapsedTimer handler;
    handler.start();
    tick();
    handlerMs.push_back(handler.nsecsElapsed() / 1e6);
    if (++ticked == ticks) app.quit();
  };

  // The probe: its turns come 1 ms apart unless something holds the thread.
  QElapsedTimer since;
  double longestGapMs = 0;
  bool measuring = false;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (measuring) longestGapMs = std::max(longestGapMs, since.nsecsElapsed() / 1e6 - 1.0);
    since.restart();
    measuring = ticked > 0;  // from the first tick on: start-up is not the run
  });
  probe.start(1);
  since.start();

  program.Button1Click();  // Start; the first tick comes 2 s later
  QTimer::singleShot(60000, &app, &QApplication::quit);
  app.exec();
  program.Button1Click();  // Stop

  if (handlerMs.size() < static_cast<size_t>(ticks)) {
    std::fprintf(stderr, "only %zu ticks came\n", handlerMs.size());
    return 1;
  }
  std::vector<double> intervalMs;
  for (size_t t = 1; t < tickAtMs.size(); ++t) intervalMs.push_back(tickAtMs[t] - tickAtMs[t - 1]);
  std::sort(intervalMs.begin(), intervalMs.end());
  std::sort(handlerMs.begin(), handlerMs.end());
  std::printf("mode 3, %d ticks at a 20 ms time step: the user-interface thread was held at most %.1f ms "
              "(goal <= 20 ms); tick handler median %.2f ms, longest %.2f ms; "
              "interval between ticks median %.1f ms (goal <= 40 ms)\n",
              ticks, longestGapMs, handlerMs[handlerMs.size() / 2], handlerMs.back(),
              intervalMs[intervalMs.size() / 2]);
  return 0;
}
