#include <gtest/gtest.h>

#include <vector>

#include "acquisition/MainPanel.h"
#include "cue/Balance.h"
#include "platform/WaveVolume.h"

namespace earsight {
namespace {

constexpr uint32_t Word(uint32_t left, uint32_t right) { return left | (right << 16); }

// The balance with the main window's Volume field and balance bar, their change
// handlers wired as in the program, and a log of every volume write.
struct BalanceRig {
  MainPanel panel;
  WaveVolume volume;
  Balance balance{volume, panel.ScrollBar1, panel.DDSpinEdit1};
  std::vector<uint32_t> writes;

  BalanceRig(uint32_t left, uint32_t right, int position = 50) {
    panel.ScrollBar1.SetPosition(position);  // before wiring: no write
    volume.SetWord(Word(left, right));
    panel.ScrollBar1.OnChange = [this] { balance.ScrollBar1Change(); };
    panel.DDSpinEdit1.OnChange = [this] { balance.DDSpinEdit1Change(); };
    volume.OnWritten = [this](uint32_t word) { writes.push_back(word); };
  }
};

struct SetBalanceCase {
  const char* name;
  double w1, w2;
  uint32_t left, right;  // volume before
  int position;          // the bar after
  std::vector<uint32_t> writes;
};

class SetBalanceTable : public ::testing::TestWithParam<SetBalanceCase> {};

TEST_P(SetBalanceTable, MovesTheBarAndWritesTheShareOfTheTotalLast) {
  const SetBalanceCase& c = GetParam();
  BalanceRig rig(c.left, c.right);
  rig.balance.SetBalance(c.w1, c.w2);
  EXPECT_EQ(rig.panel.ScrollBar1.Position(), c.position);
  EXPECT_EQ(rig.writes, c.writes);
  EXPECT_EQ(rig.volume.Word(), c.writes.back());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetBalanceTable,
    ::testing::Values(
        // The bar stays at 50: only the balance writes.
        SetBalanceCase{"EqualWeights", 1, 1, 300, 100, 50, {Word(200, 200)}},
        // x = 0.25, e = 0.1464466...: the bar's handler writes its linear share of
        // 0.14 first (343/56: 0.86 x 400 is 343.99... at this precision), then the
        // balance writes 341/58, one below the total of 400.
        SetBalanceCase{"ThreeToOne", 3, 1, 300, 100, 14, {Word(343, 56), Word(341, 58)}},
        // The mirror case; 0.85 as a double lies below 0.85, so the bar writes 60/339.
        SetBalanceCase{"OneToThree", 1, 3, 300, 100, 85, {Word(60, 339), Word(58, 341)}},
        SetBalanceCase{"AllRight", 0, 5, 300, 100, 100, {Word(0, 400), Word(0, 400)}},
        SetBalanceCase{"AllLeft", 5, 0, 300, 100, 0, {Word(400, 0), Word(400, 0)}},
        // Both weights zero: the middle.
        SetBalanceCase{"NoWeight", 0, 0, 300, 100, 50, {Word(200, 200)}},
        // A level beyond 65535 is clamped into its 16 bits.
        SetBalanceCase{"ClampedRight", 0, 1, 65535, 65535, 100, {Word(0, 65535), Word(0, 65535)}},
        SetBalanceCase{"ClampedLeft", 1, 0, 40000, 30000, 0, {Word(65535, 0), Word(65535, 0)}}),
    [](const ::testing::TestParamInfo<SetBalanceCase>& info) { return std::string(info.param.name); });

TEST(SetBalance, TruncatingBothChannelsLetsTheTotalDriftDown) {
  BalanceRig rig(300, 100);
  std::vector<int> totals;
  for (int i = 0; i < 3; ++i) {
    rig.balance.SetBalance(3, 1);
    totals.push_back(rig.volume.Left() + rig.volume.Right());
  }
  EXPECT_EQ(totals, (std::vector<int>{399, 398, 397}));
}

struct LevelsCase {
  const char* name;
  double w1, w2;
  uint32_t left, right;  // volume
  int32_t outLeft, outRight;
};

class BalanceLevelsTable : public ::testing::TestWithParam<LevelsCase> {};

TEST_P(BalanceLevelsTable, SplitsHalfTheTotalAndChangesNothing) {
  const LevelsCase& c = GetParam();
  BalanceRig rig(c.left, c.right, 33);
  int32_t left = -1, right = -1;
  rig.balance.BalanceLevels(c.w1, c.w2, left, right);
  EXPECT_EQ(left, c.outLeft);
  EXPECT_EQ(right, c.outRight);
  EXPECT_TRUE(rig.writes.empty());
  EXPECT_EQ(rig.panel.ScrollBar1.Position(), 33);
}

INSTANTIATE_TEST_SUITE_P(Cases, BalanceLevelsTable,
                         ::testing::Values(LevelsCase{"ThreeToOne", 3, 1, 200, 200, 170, 29},
                                           LevelsCase{"EqualWeights", 2, 2, 300, 100, 100, 100},
                                           LevelsCase{"NoWeight", 0, 0, 200, 200, 100, 100},
                                           LevelsCase{"AllRightOfAnOddTotal", 0, 1, 300, 101, 0, 200},
                                           LevelsCase{"AllLeftAtFullVolume", 1, 0, 65535, 65535, 65535, 0}),
                         [](const ::testing::TestParamInfo<LevelsCase>& info) { return std::string(info.param.name); });

TEST(ScrollBar1Change, KeepsTheTotalAndSetsALinearShare) {
  struct Case {
    int position;
    uint32_t left, right;
    uint32_t written;
  };
  const Case cases[] = {{100, 300, 100, Word(0, 400)},
                        {0, 300, 100, Word(400, 0)},
                        {25, 300, 100, Word(300, 100)},
                        {100, 65535, 65535, Word(0, 65535)}};
  for (const Case& c : cases) {
    BalanceRig rig(c.left, c.right);
    rig.panel.ScrollBar1.SetPosition(c.position);
    EXPECT_EQ(rig.writes, std::vector<uint32_t>{c.written}) << c.position;
  }
}

TEST(DDSpinEdit1Change, SetsTheAverageAndKeepsTheShare) {
  BalanceRig rig(300, 100);
  rig.panel.DDSpinEdit1.SetValue(200);
  EXPECT_EQ(rig.writes, std::vector<uint32_t>{Word(300, 100)});
  rig.panel.DDSpinEdit1.SetValue(100);
  EXPECT_EQ(rig.volume.Word(), Word(150, 50));
}

TEST(DDSpinEdit1Change, AClearedFieldSilencesAndTheNextValueIsCentred) {
  BalanceRig rig(300, 100);
  rig.panel.DDSpinEdit1.SetText(QString());
  EXPECT_EQ(rig.volume.Word(), Word(0, 0));
  rig.panel.DDSpinEdit1.SetText(QStringLiteral("120"));
  EXPECT_EQ(rig.volume.Word(), Word(120, 120));
}

TEST(DDSpinEdit1Change, TypedValuesOutsideTheRangeAreClampedPerChannel) {
  BalanceRig rig(100, 100);
  rig.panel.DDSpinEdit1.SetText(QStringLiteral("70000"));  // not clamped while typing
  EXPECT_EQ(rig.volume.Word(), Word(65535, 65535));
  rig.panel.DDSpinEdit1.SetText(QStringLiteral("-5"));
  EXPECT_EQ(rig.volume.Word(), Word(0, 0));
  rig.volume.SetWord(Word(100, 100));
  // However far beyond the field: still clamped, not an error.
  rig.panel.DDSpinEdit1.SetText(QStringLiteral("1e19"));
  EXPECT_EQ(rig.volume.Word(), Word(65535, 65535));
  rig.panel.DDSpinEdit1.SetText(QStringLiteral("-1e19"));
  EXPECT_EQ(rig.volume.Word(), Word(0, 0));
}

TEST(RightShare, FollowsTheSineCurve) {
  EXPECT_EQ(RightShare(1, 1), 0.5);
  EXPECT_EQ(RightShare(0, 5), 1.0);
  EXPECT_EQ(RightShare(5, 0), 0.0);
  EXPECT_EQ(RightShare(0, 0), 0.5);
  EXPECT_NEAR(RightShare(3, 1), 0.14644660940672624, 1e-16);
  EXPECT_NEAR(RightShare(3, 1) + RightShare(1, 3), 1.0, 1e-16);
}

}  // namespace
}  // namespace earsight
