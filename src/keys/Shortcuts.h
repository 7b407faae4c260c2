#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <span>

class QWidget;

namespace earsight {

// Everything the keyboard can do beyond moving between controls. Each action
// calls the same handler as the control it stands for.
enum class KeyAction {
  Once,
  StartStop,
  NextMode,
  PreviousMode,
  VolumeUp,
  VolumeDown,
  BalanceLeft,
  BalanceRight,
  Mute,
  OpenGenerator,
  GeneratorPlay,
  CloseGenerator,
  Explain,
  SpeakLatency,
  ToggleSpeech,
  // The program's voice alongside a running screen reader, or leaving it the announcements.
  VoiceWithScreenReader,
  HeadphoneCheck,  // the introduction and the headphone check, again
  Help,            // the keys where the focus is; pressed again, all of them
  // The voice's rate and volume (screen-off use; the profile keeps them).
  SpeechSlower,
  SpeechFaster,
  SpeechQuieter,
  SpeechLouder,
  Quit,  // screen-off use only: the windows close instead
};

struct ShortcutEntry {
  KeyAction action;
  const char* keys;  // QKeySequence portable text
  const char* what;  // for --help, tooltips and accessible descriptions
};

// The whole table, in the order --help lists it.
const std::initializer_list<ShortcutEntry>& Shortcuts();
// "F5" and the like, as the user reads it.
QString KeysOf(KeyAction action);
// One line per shortcut: "  F5            single acquisition (Once)".
QStringList ShortcutHelpLines();
}  // namespace earsight
