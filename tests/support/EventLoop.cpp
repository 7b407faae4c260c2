/*
 * Keeps the calling thread's Qt events flowing while a test waits, for a fixed time or until a
 * condition holds. Both loops sleep a millisecond per round so that waiting does not take a whole
 * processor.
 */
#include "EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace earsight::testing {

void Spin(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

bool SpinUntil(const std::function<bool()>& condition, int timeoutMilliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() >= timeoutMilliseconds) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace earsight::testing
