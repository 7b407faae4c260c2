#include <gtest/gtest.h>

#include "platform/ControlModels.h"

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
  bar.SetPosition(140);
  EXPECT_EQ(bar.Position(), 100);
  EXPECT_EQ(changes, 1);
}

TEST(CaptionModel, ComparesExactlyAndIgnoresSameCaption) {
  CaptionModel caption(QStringLiteral("Start"));
  int shown = 0;
  caption.OnShown = [&](const QString&) { ++shown; };
  EXPECT_TRUE(caption.Is("Start"));
  EXPECT_FALSE(caption.Is("start"));
  caption.SetCaption(QStringLiteral("Start"));
  EXPECT_EQ(shown, 0);
  caption.SetCaption(QStringLiteral("Stop"));
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace earsight
