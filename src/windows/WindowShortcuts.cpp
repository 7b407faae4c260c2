/*
 * Gives a window a shortcut for each table entry whose action it takes, each passing that action
 * to the same callback.
 */
#include "WindowShortcuts.h"

#include <QShortcut>
#include <QWidget>
#include <algorithm>

namespace earsight {

void InstallShortcuts(QWidget* window, std::span<const KeyAction> actions,
                      const std::function<void(KeyAction)>& act) {
  for (const ShortcutEntry& entry : Shortcuts()) {
    if (std::find(actions.begin(), actions.end(), entry.action) == actions.end()) continue;
    auto* shortcut = new QShortcut(QKeySequence(QLatin1String(entry.keys)), window);
    shortcut->setObjectName(QLatin1String(entry.keys));
    shortcut->setContext(Qt::WindowShortcut);
    const KeyAction action = entry.action;
    // The callback is copied, because the caller's may be gone when a key is pressed.
    QObject::connect(shortcut, &QShortcut::activated, window, [act, action] { act(action); });
  }
}

}  // namespace earsight
