#include "EventGuard.h"

#include <exception>

#include "core/Errors.h"

namespace earsight {

bool EventGuard::Run(const std::function<void()>& handler) {
  // Handlers raised from inside another handler (a setter running a change
  // handler) report through the outermost one.
  if (depth_ > 0) {
    handler();
    return true;
  }
  ++depth_;
  QString error;
  try {
    handler();
  } catch (const AppError& e) {
    error = e.Message();
  } catch (const std::exception& e) {
    error = QString::fromLocal8Bit(e.what());
  }
  --depth_;
  if (AfterEvent) AfterEvent();
  if (error.isNull()) return true;
  Report(error);
  return false;
}

void EventGuard::Report(const QString& error) {
  if (OnError) OnError(error);
  messages_.ShowError(ErrorBoxText(error));
}

}  // namespace earsight
