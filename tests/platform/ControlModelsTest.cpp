/*
 * Drives small control models through their setters, with no widget on screen, and checks the
 * state and the callbacks that follow. An index or position out of range is brought to the nearest
 * bound, and setting what is already there raises nothing. The callbacks are assignable functions,
 * so a test that counts calls hooks its counter in after construction and before the first setter.
 * Some changes also carry a ChangedBy, which the last test follows through two kinds of model.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/ControlModels.h"
#include "platform/SpinFieldModel.h"

namespace earsight {
namespace {

const QStringList kShapes = {QStringLiteral("тишина"), QStringLiteral("синус"), QStringLiteral("меандр")};

TEST(RadioGroupModel, NewIndexRaisesOneClickSameIndexNone) {
  RadioGroupModel group(kShapes, 2);
  int clicks = 0;
  group.OnClick = [&] { ++clicks; };
  group.SetItemIndex(2);
  EXPECT_EQ(clicks, 0);
  group.SetItemIndex(1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(group.ItemIndex(), 1);
}

// With three items the valid indices are 0 to 2, and -1 means that none is selected. So 7 becomes
// 2 and -9 becomes -1, with no error in either case.
TEST(RadioGroupModel, IndexIsClampedToMinusOneAndLastItem) {
  RadioGroupModel group(kShapes, 2);
  group.SetItemIndex(7);
  EXPECT_EQ(group.ItemIndex(), 2);
  group.SetItemIndex(-9);
  EXPECT_EQ(group.ItemIndex(), -1);
}

TEST(ComboModel, TypedTextLeavesNoItemSelected) {
  ComboModel combo({QStringLiteral("Pulse"), QStringLiteral("Continuous")}, 0);
  EXPECT_EQ(combo.ItemIndex(), 0);
  EXPECT_EQ(combo.Text(), QStringLiteral("Pulse"));
  // One letter short of "Pulse": a near match is not completed to the item, so the index drops to
  // -1 until an item is chosen again.
  combo.SetText(QStringLiteral("Puls"));
  EXPECT_EQ(combo.ItemIndex(), -1);
  combo.SetItemIndex(1);
  EXPECT_EQ(combo.ItemIndex(), 1);
  EXPECT_EQ(combo.Text(), QStringLiteral("Continuous"));
}

TEST(ScrollBarModel, NewPositionRaisesOneChangeWithinRange) {
  ScrollBarModel bar(0, 100, 50);
  int changes = 0;
  bar.OnChange = [&] { ++changes; };
  bar.SetPosition(50);
  EXPECT_EQ(changes, 0);
  // The position goes from 50 to the bound 100, not to 140, and that one move counts as one
  // change.
  bar.SetPosition(140);
  EXPECT_EQ(bar.Position(), 100);
  EXPECT_EQ(changes, 1);
}

TEST(CaptionModel, ComparesExactlyAndIgnoresSameCaption) {
  CaptionModel caption(QStringLiteral("Start"));
  int shown = 0;
  // Starts as Program so that the User expected below can only have come from the callback.
  ChangedBy by = ChangedBy::Program;
  caption.OnShown = [&](const QString&, ChangedBy changedBy) {
    ++shown;
    by = changedBy;
  };
  EXPECT_TRUE(caption.Is("Start"));
  EXPECT_FALSE(caption.Is("start"));
  caption.SetCaption(QStringLiteral("Start"));
  EXPECT_EQ(shown, 0);
  caption.SetCaption(QStringLiteral("Stop"));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(by, ChangedBy::User) << "a caption follows what the user did unless told otherwise";
  caption.SetCaption(QStringLiteral("Start"), ChangedBy::Program);
  EXPECT_EQ(by, ChangedBy::Program);
}

// A view hears who made each change, so that it tells assistive technology of
// the user's and not of the program's own (a cue setting fields many times a second).
TEST(ControlModels, ViewsHearWhoMadeEachChange) {
  SpinFieldModel field({0, 100, 10, 50, true, 0});
  RadioGroupModel group({QStringLiteral("a"), QStringLiteral("b")}, 0);
  std::vector<ChangedBy> heard;
  field.OnTextShown = [&](const QString&, ChangedBy by) { heard.push_back(by); };
  group.OnIndexShown = [&](int, ChangedBy by) { heard.push_back(by); };
  const struct {
    const char* what;
    std::function<void()> change;
    ChangedBy by;
  } rows[] = {
      {"a value the program sets", [&] { field.SetValue(20); }, ChangedBy::Program},
      {"a value set through assistive technology", [&] { field.SetValue(30, ChangedBy::User); }, ChangedBy::User},
      {"typing", [&] { field.SetText(QStringLiteral("200")); }, ChangedBy::User},
      {"leaving the field clamps", [&] { field.Clamp(); }, ChangedBy::User},
      {"an arrow", [&] { field.StepBy(-1); }, ChangedBy::User},
      {"an item the program checks", [&] { group.SetItemIndex(1); }, ChangedBy::Program},
      {"a click", [&] { group.SetItemIndex(0, ChangedBy::User); }, ChangedBy::User},
  };
  // The rows share one field and one group and must run in this order, since each has to make a
  // real change to be heard: the field goes 50, 20, 30, 200, 100, 90 and the group 0, 1, 0.
  for (const auto& row : rows) {
    heard.clear();
    row.change();
    // Comparing the whole list also catches a change that is told twice or not at all.
    EXPECT_EQ(heard, std::vector<ChangedBy>{row.by}) << row.what;
  }
}

}  // namespace
}  // namespace earsight
