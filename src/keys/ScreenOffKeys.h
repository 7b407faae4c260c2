#pragma once

#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "Shortcuts.h"

namespace earsight {

// A key of screen-off use: what it does, the characters a terminal sends for it,
// the function key (F5 is 5; 0 for none), and the codes of a Linux input
// device (keyboard, keypad, a headset's media keys) that give it.
struct ScreenOffKey {
  KeyAction action;
  const char* typed;
  int functionKey;
  std::array<uint16_t, 5> deviceKeys;  // 0 ends the list
  bool repeats;                        // a held device key acts again
  const char* keys;                    // as --help and the README list them
  const char* what;
};

// The whole table, in the order --help lists it.
std::span<const ScreenOffKey> ScreenOffKeys();
std::optional<KeyAction> ActionOfTyped(char typed);
std::optional<KeyAction> ActionOfFunctionKey(int number);
// value: 1 pressed, 2 held (auto-repeat), 0 released.
std::optional<KeyAction> ActionOfDeviceKey(uint16_t code, int32_t value);
// One line per key: "  space, F6, play/pause   start or stop the repeating run".
QStringList ScreenOffKeyHelpLines();

}  // namespace earsight
