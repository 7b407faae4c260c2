/*
 * Holds the table of window shortcuts and gives it out in three forms: the entries themselves, the
 * keys of one action as the platform writes them, and padded lines of help text. Actions, keys and
 * descriptions stand together in kTable, so a changed shortcut reaches all three.
 */
#include "Shortcuts.h"

#include <QKeySequence>
#include <algorithm>

namespace earsight {

namespace {

// Function keys and Ctrl/Alt chords only: plain letters, arrows, Space and Enter
// belong to the focused control (typing in a field, moving the balance bar).
const std::initializer_list<ShortcutEntry> kTable = {
    {KeyAction::Once, "F5", "single acquisition (Once / Stop)"},
    {KeyAction::StartStop, "F6", "start or stop the repeating run"},
    {KeyAction::NextMode, "Ctrl+PgDown", "next analysis mode"},
    {KeyAction::PreviousMode, "Ctrl+PgUp", "previous analysis mode"},
    {KeyAction::VolumeUp, "Alt+Up", "volume up"},
    {KeyAction::VolumeDown, "Alt+Down", "volume down"},
    {KeyAction::BalanceLeft, "Alt+Left", "balance to the left"},
    {KeyAction::BalanceRight, "Alt+Right", "balance to the right"},
    {KeyAction::Mute, "Ctrl+M", "mute or unmute the cues and the generator (the voice stays on)"},
    {KeyAction::OpenGenerator, "Ctrl+G", "open the sound generator"},
    {KeyAction::GeneratorPlay, "Ctrl+P", "play or stop the sound generator"},
    {KeyAction::CloseGenerator, "Esc", "close the sound generator (in its window)"},
    {KeyAction::Explain, "Ctrl+E", "say the last cue in words"},
    {KeyAction::SpeakLatency, "Ctrl+L", "say the median latency"},
    {KeyAction::ToggleSpeech, "Ctrl+Shift+S", "speech on or off"},
    {KeyAction::VoiceWithScreenReader, "Ctrl+Shift+V", "the program's own voice also while a screen reader runs, or not"},
    {KeyAction::HeadphoneCheck, "Ctrl+Shift+H", "the introduction and the headphone check"},
    {KeyAction::Help, "F1", "say the keys here; pressed again, show the whole list"},
};

}  // namespace

// The entries have static storage, so a reference or a pointer into the table stays valid while
// the program runs.
const std::initializer_list<ShortcutEntry>& Shortcuts() { return kTable; }

QString KeysOf(KeyAction action) {
  const auto* entry = std::find_if(kTable.begin(), kTable.end(), [action](const ShortcutEntry& e) { return e.action == action; });
  // Goes through QKeySequence for the platform's own spelling, so the result can differ from the
  // table's text, which ShortcutHelpLines prints unchanged.
  return QKeySequence(QLatin1String(entry->keys)).toString(QKeySequence::NativeText);
}

// Width -14 pads on the right: "F5" gets 12 spaces, and with the two before and after the field
// each description starts after 18 characters.
QStringList ShortcutHelpLines() {
  QStringList lines;
  for (const ShortcutEntry& entry : kTable)
    lines << QStringLiteral("  %1  %2").arg(QLatin1String(entry.keys), -14).arg(QLatin1String(entry.what));
  return lines;
}

}  // namespace earsight
