#pragma once

#include <functional>

class QWidget;

namespace earsight {

// Runs `change` on `widget`; while the widget is not visible, the notifications
// it raises for assistive technology are dropped. The bird mode sets the hidden
// generator window's fields dozens of times a second, and a screen reader has
// nothing to say about controls nobody can see; shown again, they report their
// current state when asked. User-interface thread only.
void QuietWhileHidden(const QWidget* widget, const std::function<void()>& change);

}  // namespace earsight
