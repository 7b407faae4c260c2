#pragma once

#include <functional>
#include <span>

#include "keys/Shortcuts.h"

class QWidget;

namespace earsight {

// Window-wide shortcuts on `window` for the given actions.
void InstallShortcuts(QWidget* window, std::span<const KeyAction> actions,
                      const std::function<void(KeyAction)>& act);

}  // namespace earsight
