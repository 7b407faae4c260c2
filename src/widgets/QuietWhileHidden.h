#pragma once

#include <functional>

#include "platform/ChangedBy.h"

class QWidget;

namespace earsight {

// Runs `change` on `widget`; the notifications it raises for assistive
// technology are dropped while the widget is not visible, or while what it
// shows is the program's own doing (MarkChangedBy). The bird mode sets the
// generator window's fields and starts and stops its playback dozens of times
// a second: a screen reader has nothing to say about controls nobody can see,
// nor about changes nobody asked for, and reads their current state when asked.
// User-interface thread only.
void QuietWhileHidden(const QWidget* widget, const std::function<void()>& change);

// Runs `change` with every notification it raises for assistive technology dropped.
void Quietly(const std::function<void()>& change);

// Records who made the change `widget` now shows, for the notifications that
// follow it (its view's own, and a later renaming of it).
void MarkChangedBy(QWidget* widget, ChangedBy by);

}  // namespace earsight
