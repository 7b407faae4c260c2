#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

#include "Shortcuts.h"

namespace earsight {

// A key as its user presses it: what it does and the keys in words. The
// windows and screen-off use each build their own table from their own keys.
struct KeyText {
  KeyAction action;
  QString keys;  // "F5", "Ctrl+PgDown", "o, F5"
  QString what;  // "single acquisition"
};

// Where the focus is when help is asked for: the focused control, the keys
// of the control itself, and the program's keys that belong to it. All empty
// where nothing has the focus (screen-off use).
struct FocusedControl {
  QString name;                 // "Volume"
  QString ownKeys;              // "Up and Down step it."
  std::vector<KeyAction> keys;  // said before the others
};

// What the help key says: the focused control with its keys first, then the
// `main` keys not said yet, each as `table` names it, then `more` (how to
// reach the whole list). Short sentences, so that a voice pauses between keys.
QString SpokenKeyHelp(std::span<const KeyText> table, const FocusedControl& focus, std::span<const KeyAction> main,
                      const QString& more);

// The whole table, one key a line: "F5: single acquisition".
QStringList KeyListLines(std::span<const KeyText> table);

// Key names as a voice reads them out ("Ctrl+PgDown" is "Control+Page Down").
QString SpokenKeyNames(QString keys);

}  // namespace earsight
