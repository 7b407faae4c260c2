#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "acquisition/MainPanel.h"
#include "cue/Balance.h"
#include "platform/WaveVolume.h"

namespace earsight {
namespace {

constexpr uint32_t Word(uint32_t left, uint32_t right) { return left | (right << 16); }

// The balance with the main window's Volume field and balance bar, their change
// handlers wired as in the program, the user's volume left, right (the field at
// their average), a log of every volume write and of every word kept as the
// user's.
struct BalanceRig {
  MainPanel panel;
  WaveVolume volume;
  Balance balance{volume, panel.ScrollBar1, panel.DDSpinEdit1};
  std::vector<uint32_t> writes;
  std::vector<uint32_t> kept;

  BalanceRig(uint16_t left, uint16_t right, int position = 50) {
    panel.ScrollBar1.SetPosition(position);  // before wiring: no write
    balance.SetUserVolume(left, right);
    panel.ScrollBar1.OnChange = [this] { balance.ScrollBar1Change(); };
    panel.DDSpinEdit1.OnChange = [this] { balance.DDSpinEdit1Change(); };
    volume.OnWritten = [this](uint32_t word) { writes.push_back(word); };
    balance.OnUserVolume = [this](uint32_t word) { kept.push_back(word); };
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

TEST_P(SetBalanceTable, MovesTheBarAndWritesTheShareOfTheTotalOnce) {
  const SetBalanceCase& c = GetParam();
  BalanceRig rig(c.left, c.right);
  rig.balance.SetBalance(c.w1, c.w2);
  EXPECT_EQ(rig.panel.ScrollBar1.Position(), c.position);
  EXPECT_EQ(rig.writes, c.writes);
  EXPECT_TRUE(rig.kept.empty());  // a cue's balance is no setting of the user's
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetBalanceTable,
    ::testing::Values(
        // The bar stays at 50.
        SetBalanceCase{"EqualWeights", 1, 1, 300, 100, 50, {Word(200, 200)}},
        // x = 0.25, e = 0.1464466...: the bar moves to 14, whose linear share of
        // 0.14 would give 343/56; the balance writes its own share, 341/58, one
        // below the total of 400, and nothing before it.
        SetBalanceCase{"ThreeToOne", 3, 1, 300, 100, 14, {Word(341, 58)}},
        SetBalanceCase{"OneToThree", 1, 3, 300, 100, 85, {Word(58, 341)}},
        SetBalanceCase{"AllRight", 0, 5, 300, 100, 100, {Word(0, 400)}},
        SetBalanceCase{"AllLeft", 5, 0, 300, 100, 0, {Word(400, 0)}},
        // Both weights zero: the middle.
        SetBalanceCase{"NoWeight", 0, 0, 300, 100, 50, {Word(200, 200)}},
        // A level beyond 65535 is clamped into its 16 bits.
        SetBalanceCase{"ClampedRight", 0, 1, 65535, 65535, 100, {Word(0, 65535)}},
        SetBalanceCase{"ClampedLeft", 1, 0, 40000, 30000, 0, {Word(65535, 0)}}),
    [](const ::testing::TestParamInfo<SetBalanceCase>& info) { return std::string(info.param.name); });

// Each write truncates both channels, 341 + 58 of 400 here, but the next one
// starts again from the user's 400: the loss never adds up.
TEST(SetBalance, TruncatingBothChannelsLosesAStepOnlyOnce) {
  BalanceRig rig(300, 100);
  std::vector<int> totals;
  for (int i = 0; i < 3; ++i) {
    rig.balance.SetBalance(3, 1);
    totals.push_back(rig.volume.Left() + rig.volume.Right());
  }
  EXPECT_EQ(totals, (std::vector<int>{399, 399, 399}));
}

struct LongRunCase {
  const char* name;
  uint16_t left, right;  // the user's volume
  double bias;           // added to the right weight: off-centre shares
  bool clamps;           // whether some shares put more than 65535 on one side
};

class SetBalanceLongRun : public ::testing::TestWithParam<LongRunCase> {};

// Ten thousand cues of random shares, as a long tram run gives them: every
// write splits the user's total, short of it only by that write's truncation
// (one step) or by its clamping at 65535, and the first centred cue after them
// gives the user's levels back. Nothing is kept as the user's volume.
TEST_P(SetBalanceLongRun, EveryWriteSplitsTheUsersTotal) {
  const LongRunCase& c = GetParam();
  BalanceRig rig(c.left, c.right);
  const int total = c.left + c.right;
  std::mt19937 random(20261217);
  std::uniform_real_distribution<double> weight(0.0, 1.0);
  int shortWrites = 0, clampedWrites = 0;
  for (int i = 0; i < 10000; ++i) {
    rig.balance.SetBalance(weight(random), weight(random) + c.bias);
    const int left = rig.volume.Left(), right = rig.volume.Right();
    if (left == 65535 || right == 65535) ++clampedWrites;
    else if (left + right < total - 1 || left + right > total) ++shortWrites;
  }
  EXPECT_EQ(shortWrites, 0);
  EXPECT_EQ(clampedWrites > 0, c.clamps) << clampedWrites;
  rig.balance.SetBalance(1, 1);
  const uint16_t middle = static_cast<uint16_t>(total / 2);
  EXPECT_EQ(rig.volume.Word(), Word(middle, middle));
  EXPECT_EQ(rig.panel.DDSpinEdit1.Value() * 2, total);
  EXPECT_TRUE(rig.kept.empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, SetBalanceLongRun,
                         ::testing::Values(LongRunCase{"FullVolume", 65535, 65535, 0, true},
                                           LongRunCase{"FullVolumeOffCentre", 65535, 65535, 3, true},
                                           LongRunCase{"LeaningBelowTheClamp", 20000, 40000, 0, false},
                                           LongRunCase{"OddTotal", 300, 101, 0, false},
                                           LongRunCase{"LevelOne", 1, 1, 0, false},
                                           LongRunCase{"LevelOneOffCentre", 1, 1, 3, false},
                                           LongRunCase{"Silent", 0, 0, 0, false}),
                         [](const ::testing::TestParamInfo<LongRunCase>& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(rig.kept, std::vector<uint32_t>{c.written}) << c.position;  // moved by the user
  }
}

// A cue at full volume off the middle is clamped to 0 + 65535; the user's move
// of the bar back to the middle splits the user's 131070, not the 65535 the
// cue left.
TEST(ScrollBar1Change, AfterAClampedCueTheUsersMoveSplitsTheUsersTotal) {
  BalanceRig rig(65535, 65535);
  rig.balance.SetBalance(0, 1);
  EXPECT_EQ(rig.volume.Word(), Word(0, 65535));
  rig.panel.ScrollBar1.SetPosition(50);
  EXPECT_EQ(rig.volume.Word(), Word(65535, 65535));
  EXPECT_EQ(rig.kept, std::vector<uint32_t>{Word(65535, 65535)});
}

// What is kept between runs: the words the user's field and bar wrote, never a
// cue's, never the silence of muting.
TEST(Balance, OnlyTheUsersChangesAreKept) {
  BalanceRig rig(300, 100);
  rig.balance.SetBalance(3, 1);  // 341 + 58
  EXPECT_TRUE(rig.kept.empty());
  // The field keeps the share it finds, the cue's 58 / 399.
  rig.panel.DDSpinEdit1.SetValue(100);
  EXPECT_EQ(rig.kept, std::vector<uint32_t>{Word(170, 29)});
  rig.balance.Mute();
  rig.balance.SetBalance(1, 3);
  rig.balance.Unmute();
  EXPECT_EQ(rig.kept, std::vector<uint32_t>{Word(170, 29)});
  rig.panel.ScrollBar1.SetPosition(25);
  EXPECT_EQ(rig.kept, (std::vector<uint32_t>{Word(170, 29), Word(150, 50)}));
}

TEST(Balance, CuesKeepTheSilenceOfMutingAndTheUsersVolumeEndsIt) {
  BalanceRig rig(300, 100);
  rig.balance.Mute();
  EXPECT_TRUE(rig.balance.Muted());
  rig.balance.SetBalance(3, 1);
  EXPECT_EQ(rig.panel.ScrollBar1.Position(), 14);  // the bar still follows the cue
  EXPECT_EQ(rig.writes, (std::vector<uint32_t>{0, 0}));  // muting, the balance
  EXPECT_TRUE(rig.balance.Muted());
  // The pulses' levels stay the user's; the silent word silences them.
  int32_t left = -1, right = -1;
  rig.balance.BalanceLevels(3, 1, left, right);
  EXPECT_EQ(left, 170);
  EXPECT_EQ(right, 29);
  rig.balance.Unmute();
  EXPECT_EQ(rig.volume.Word(), Word(300, 100));  // the word muting replaced
  EXPECT_FALSE(rig.balance.Muted());

  rig.balance.Mute();
  rig.panel.DDSpinEdit1.SetText(QStringLiteral("120"));  // a silent word has no share: centred
  EXPECT_EQ(rig.volume.Word(), Word(120, 120));
  EXPECT_FALSE(rig.balance.Muted());
  rig.balance.Mute();
  rig.panel.ScrollBar1.SetPosition(100);
  EXPECT_EQ(rig.volume.Word(), Word(0, 240));
  EXPECT_FALSE(rig.balance.Muted());
  rig.balance.Unmute();  // not muted: nothing to give back
  EXPECT_EQ(rig.volume.Word(), Word(0, 240));
}

TEST(DDSpinEdit1Change, SetsTheAverageAndKeepsTheShare) {
  BalanceRig rig(300, 100);
  rig.panel.DDSpinEdit1.Load(QStringLiteral("0"));  // as the window is built, before it is shown
  rig.panel.DDSpinEdit1.SetValue(200);
  EXPECT_EQ(rig.writes, std::vector<uint32_t>{Word(300, 100)});
  rig.panel.DDSpinEdit1.SetValue(100);
  EXPECT_EQ(rig.volume.Word(), Word(150, 50));
  EXPECT_EQ(rig.kept, (std::vector<uint32_t>{Word(300, 100), Word(150, 50)}));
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
