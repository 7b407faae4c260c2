#pragma once

#include <functional>

namespace earsight::testing {

// Runs this thread's event loop for a while (posted calls, timers).
void Spin(int milliseconds);
// Runs it until the condition holds or the time is up; returns the condition.
bool SpinUntil(const std::function<bool()>& condition, int timeoutMilliseconds);

}  // namespace earsight::testing
