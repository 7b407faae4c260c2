#pragma once

#include <QByteArray>
#include <QString>

namespace earsight {

// Qt aborts the program when its window platform cannot start, so the windowed
// program asks first and explains instead.

// What keeps the windows from opening with this environment's platforms and
// displays, as one sentence without a full stop; empty when one can. Each
// platform QT_QPA_PLATFORM lists is tried in turn, as Qt tries them (X and
// Wayland are asked; another, such as offscreen, is left to Qt). Unset, the
// displays DISPLAY and WAYLAND_DISPLAY name are asked, and when Qt might take
// one that does not answer, QT_QPA_PLATFORM is set to the one that does.
QString ChooseWindowPlatform();

// Empty when an X server accepts a connection at `display` (as DISPLAY names
// it); otherwise why not.
QString XDisplayProblem(const QByteArray& display);
// Empty when a Wayland compositor accepts a connection at `display` (as
// WAYLAND_DISPLAY names it: a socket in XDG_RUNTIME_DIR, or a path; empty is
// "wayland-0"); otherwise why not.
QString WaylandDisplayProblem(const QByteArray& display);

}  // namespace earsight
