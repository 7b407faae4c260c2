#pragma once

#include <QByteArray>
#include <QString>

namespace earsight {

// Qt aborts the program when its window platform cannot start, so the windowed
// program asks first and explains instead.

// What keeps the windows from opening with this environment's platform and
// display, as one sentence without a full stop; empty when nothing is known to
// (a platform other than X, such as offscreen or Wayland, is left to Qt).
QString WindowsUnavailableReason();

// Empty when an X server accepts a connection at `display` (as DISPLAY names
// it); otherwise why not.
QString XDisplayProblem(const QByteArray& display);

}  // namespace earsight
