#include <gtest/gtest.h>

#include "keys/KeyHelp.h"

namespace earsight {
namespace {

const KeyText kTable[] = {
    {KeyAction::StartStop, QStringLiteral("F6"), QStringLiteral("start or stop")},
    {KeyAction::VolumeUp, QStringLiteral("Alt+Up"), QStringLiteral("volume up")},
    {KeyAction::NextMode, QStringLiteral("Ctrl+PgDown"), QStringLiteral("next mode")},
    {KeyAction::CloseGenerator, QStringLiteral("Esc"), QStringLiteral("close")},
};

// The focused control and its own keys come first, its program keys next;
// the window's keys follow without repeating one, in the order asked for;
// keys the table lacks are left out; the way to the whole list ends it.
TEST(KeyHelp, SaysTheFocusedControlFirstAndEachKeyOnce) {
  const struct {
    const char* what;
    FocusedControl focus;
    std::vector<KeyAction> main;
    const char* said;
  } rows[] = {
      {"a control with a key of its own",
       {QStringLiteral("Volume"), QStringLiteral("Up and Down step it."), {KeyAction::VolumeUp}},
       {KeyAction::StartStop, KeyAction::VolumeUp, KeyAction::Mute, KeyAction::NextMode},
       "Volume. Up and Down step it. Alt+Up, volume up. Also: F6, start or stop. Control+Page Down, next mode. "
       "F1 again."},
      {"no focus (screen-off use)", {}, {KeyAction::CloseGenerator, KeyAction::StartStop},
       "Escape, close. F6, start or stop. F1 again."},
      {"a control whose keys are all its own", {QStringLiteral("Chart"), QString(), {}}, {},
       "Chart. F1 again."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(SpokenKeyHelp(kTable, row.focus, row.main, QStringLiteral("F1 again.")).toStdString(), row.said) << row.what;
}

TEST(KeyHelp, KeyNamesAreSpokenAsWordsAndTheListShowsThemAsTheyAre) {
  const struct {
    const char* keys;
    const char* spoken;
  } rows[] = {{"Ctrl+PgDown", "Control+Page Down"}, {"Ctrl+PgUp", "Control+Page Up"}, {"Esc", "Escape"},
              {"Escape", "Escape"},                 {"Ctrl+Shift+S", "Control+Shift+S"}, {"o, F5", "o, F5"}};
  for (const auto& row : rows) EXPECT_EQ(SpokenKeyNames(QLatin1String(row.keys)).toStdString(), row.spoken);
  EXPECT_EQ(KeyListLines(kTable),
            (QStringList{QStringLiteral("F6: start or stop"), QStringLiteral("Alt+Up: volume up"),
                         QStringLiteral("Ctrl+PgDown: next mode"), QStringLiteral("Esc: close")}));
}

}  // namespace
}  // namespace earsight
