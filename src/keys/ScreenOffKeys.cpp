/*
 * Maps three kinds of key input to the actions of screen-off use through one table: typed
 * characters, function key numbers and Linux device key codes. Each ActionOf function first
 * rejects the value that the table uses as filler, then searches with Find, and returns nullopt
 * for a key that is not listed. The help lines come from the same table, so a new entry there is
 * both recognised and listed.
 */
#include "ScreenOffKeys.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace earsight {

namespace {

// Upper-case letters too, so Caps Lock changes nothing; the shifted and
// unshifted characters of a key ("+" and "=") both count, since the device
// reports the key, not the character.
const ScreenOffKey kTable[] = {
    {KeyAction::StartStop, " ", 6, {KEY_SPACE, KEY_F6, KEY_PLAYPAUSE, KEY_PLAYCD, KEY_PAUSECD}, false,
     "space, F6, play/pause", "start or stop the repeating run"},
    {KeyAction::Once, "oO", 5, {KEY_O, KEY_F5}, false, "o, F5", "single acquisition"},
    {KeyAction::NextMode, "nN", 0, {KEY_N, KEY_NEXTSONG}, false, "n, next track", "next analysis mode"},
    {KeyAction::PreviousMode, "pP", 0, {KEY_P, KEY_PREVIOUSSONG}, false, "p, previous track",
     "previous analysis mode"},
    {KeyAction::VolumeUp, "+=", 0, {KEY_EQUAL, KEY_KPPLUS, KEY_VOLUMEUP}, true, "+ or =, volume up", "volume up"},
    {KeyAction::VolumeDown, "-", 0, {KEY_MINUS, KEY_KPMINUS, KEY_VOLUMEDOWN}, true, "-, volume down",
     "volume down"},
    {KeyAction::BalanceLeft, "<,", 0, {KEY_COMMA}, false, "< or ,", "balance to the left"},
    {KeyAction::BalanceRight, ">.", 0, {KEY_DOT}, false, "> or .", "balance to the right"},
    {KeyAction::Mute, "mM", 0, {KEY_M, KEY_MUTE}, false, "m, mute", "mute or unmute the cues and the generator (the voice stays on)"},
    {KeyAction::Explain, "eE", 0, {KEY_E}, false, "e", "say the last cue in words"},
    {KeyAction::SpeakLatency, "lL", 0, {KEY_L}, false, "l", "say the median latency"},
    {KeyAction::ToggleSpeech, "sS", 0, {KEY_S}, false, "s", "speech on or off"},
    {KeyAction::SpeechSlower, "[", 0, {KEY_LEFTBRACE}, true, "[", "speech slower"},
    {KeyAction::SpeechFaster, "]", 0, {KEY_RIGHTBRACE}, true, "]", "speech faster"},
    {KeyAction::SpeechQuieter, "9(", 0, {KEY_9}, true, "9", "speech quieter"},
    {KeyAction::SpeechLouder, "0)", 0, {KEY_0}, true, "0", "speech louder"},
    {KeyAction::HeadphoneCheck, "hH", 0, {KEY_H}, false, "h", "the introduction and the headphone check"},
    {KeyAction::Help, "?", 1, {KEY_HELP, KEY_F1}, false, "?, F1", "say the main keys; pressed again, every key"},
    {KeyAction::Quit, "qQ", 0, {KEY_Q}, false, "q", "quit"},
};

// The first match in table order wins; a character or code repeated in a later entry would never
// reach that entry.
template <typename Matches>
std::optional<KeyAction> Find(Matches matches) {
  const auto* entry = std::find_if(std::begin(kTable), std::end(kTable), matches);
  if (entry == std::end(kTable)) return std::nullopt;
  return entry->action;
}

}  // namespace

std::span<const ScreenOffKey> ScreenOffKeys() { return kTable; }

std::optional<KeyAction> ActionOfTyped(char typed) {
  // strchr also finds the terminating null, so a null character would match the first entry and
  // start or stop the run.
  if (typed == '\0') return std::nullopt;
  return Find([typed](const ScreenOffKey& key) { return std::strchr(key.typed, typed) != nullptr; });
}

std::optional<KeyAction> ActionOfFunctionKey(int number) {
  // 0 marks an entry without a function key and would match the first of these, NextMode.
  if (number == 0) return std::nullopt;
  return Find([number](const ScreenOffKey& key) { return key.functionKey == number; });
}

std::optional<KeyAction> ActionOfDeviceKey(uint16_t code, int32_t value) {
  // Unused places in deviceKeys are 0, so code 0 would match Once, the first entry with room left.
  if (code == 0 || (value != 1 && value != 2)) return std::nullopt;
  return Find([code, value](const ScreenOffKey& key) {
    const bool listed = std::find(key.deviceKeys.begin(), key.deviceKeys.end(), code) != key.deviceKeys.end();
    // A held KEY_VOLUMEUP (value 2) steps again; a held KEY_SPACE gives nothing, so the run does
    // not flip on and off.
    return listed && (value == 1 || key.repeats);
  });
}

QStringList ScreenOffKeyHelpLines() {
  QStringList lines;
  for (const ScreenOffKey& key : kTable)
    lines << QStringLiteral("  %1  %2").arg(QLatin1String(key.keys), -21).arg(QLatin1String(key.what));
  return lines;
}

}  // namespace earsight
