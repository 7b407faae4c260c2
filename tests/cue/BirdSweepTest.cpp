#include <gtest/gtest.h>

#include "analysis/AnalysisRig.h"
#include "analysis/BandExtremes.h"
#include "core/Errors.h"
#include "cue/BirdSweep.h"
#include "cue/ReductionState.h"
#include "generator/GeneratorPanel.h"

namespace earsight::testing {
namespace {

// The sweep on a hand-made band profile, with the generator's output replaced by
// a log of what it was asked, and the main window marking the bands.
class Sweep : public ::testing::Test {
 protected:
  Sweep() {
    for (int k = 1; k <= 7; ++k)
      for (int x = 0; x <= 10; ++x) rig.unit->Bands[x][k] = 0.5;
    state.CurrentBand = 1;
    sweep.bandStarted.Add(
        [this](int32_t k, const BandExtreme& extreme) { rig.presenter.ShowSweepBand(k, extreme); });
    sweep.bandPlayed.Add([this](const BirdBand& band) { bands.push_back(band); });
  }
  // A mode-3 result of the profile as it stands.
  void Run() {
    AnalysisResult result;
    result.mode = 3;
    result.MaxX = 10;
    result.MaxY = 287;
    for (int k = 1; k <= 7; ++k) result.extremes[k] = BandExtremes(rig.unit->Bands, 10, k);
    sweep.Run(result);
  }
  void Toggle() {
    toggles.push_back(parameters.Song1Freq.load());
    if (failAtBand != 0 && parameters.Song1Freq == 80 * failAtBand) throw AppError(QStringLiteral("device gone"));
  }

  AnalysisRig rig;
  ReductionState state;
  GeneratorParameters parameters;
  GeneratorPanel generator{parameters};
  bool open = true;
  int opened = 0;
  int failAtBand = 0;
  std::vector<int32_t> toggles;
  std::vector<BirdBand> bands;
  BirdSweep sweep{state, rig.balance, generator,
                  BirdSweep::Output{[this] { return open; }, [this] { ++opened; open = true; }, [this] { Toggle(); }}};
};

TEST_F(Sweep, PlaysSevenBandsWithRisingPitchAndEndsAtBandOne) {
  Run();
  ASSERT_EQ(bands.size(), 7u);
  EXPECT_EQ(toggles, (std::vector<int32_t>{80, 160, 240, 320, 400, 480, 560}));
  EXPECT_EQ(bands[3].seLfreq, 320);
  EXPECT_EQ(bands[3].seRfreq, 520);
  EXPECT_EQ(parameters.Song2Freq, 910);
  EXPECT_EQ(state.CurrentBand, 1);
  ASSERT_EQ(rig.panel.Series4.Count(), 14);
  EXPECT_EQ(rig.panel.Series4.Points()[13], QPointF(0, 7));
  EXPECT_EQ(opened, 0);
}

TEST_F(Sweep, FlatBandsSitFullyLeftWithLevelsFromHalfTheVolume) {
  // Volume 300 left, 100 right: BalanceLevels works on half the total, 200.
  Run();
  const BirdBand& b = bands[0];
  EXPECT_EQ(b.MaxCol, 0);
  EXPECT_EQ(b.MinCol, 0);
  EXPECT_EQ(b.L1, 200);
  EXPECT_EQ(b.R1, 0);
  EXPECT_EQ(b.se1LLev, 100);  // 200 x 0.5
  EXPECT_EQ(b.se1RLev, 0);
  EXPECT_EQ(parameters.Song1LeftLevel, 100);
}

TEST_F(Sweep, ExtremesPlaceTheSongsAndScaleTheirLoudness) {
  for (int x = 0; x <= 10; ++x) rig.unit->Bands[x][1] = 0.25;
  rig.unit->Bands[10][1] = 1.0;  // largest at the right edge
  rig.unit->Bands[4][1] = 0.0;   // smallest at column 4
  rig.balance.SetUserVolume(65535, 65535);
  Run();
  const BirdBand& b = bands[0];
  EXPECT_EQ(b.MaxCol, 10);
  EXPECT_EQ(b.MinCol, 4);
  EXPECT_EQ(b.L1, 0);
  EXPECT_EQ(b.R1, 65535);
  EXPECT_EQ(b.se1RLev, 32767);  // 65535 x 1 is beyond the field's maximum
  EXPECT_EQ(b.se2LLev, 0);      // silent: the smallest value is 0
  EXPECT_EQ(b.se2RLev, 0);
}

TEST_F(Sweep, LevelProductsRoundHalvesToEven) {
  // Volume 10 + 10: half the total is 10; a flat band puts it all on the left.
  rig.balance.SetUserVolume(10, 10);
  for (int x = 0; x <= 10; ++x) {
    rig.unit->Bands[x][1] = 0.25;  // 10 x 0.25 = 2.5 -> 2
    rig.unit->Bands[x][2] = 0.75;  // 10 x 0.75 = 7.5 -> 8
  }
  Run();
  EXPECT_EQ(bands[0].se1LLev, 2);
  EXPECT_EQ(bands[1].se1LLev, 8);
}

TEST_F(Sweep, AnErrorLeavesTheBandInProgressForTheNextPass) {
  failAtBand = 3;
  EXPECT_THROW(Run(), AppError);
  EXPECT_EQ(state.CurrentBand, 3);
  EXPECT_EQ(rig.panel.Series4.Count(), 6);
  failAtBand = 0;
  toggles.clear();
  Run();  // starts at band 3 and keeps the points already there
  EXPECT_EQ(toggles, (std::vector<int32_t>{240, 320, 400, 480, 560}));
  EXPECT_EQ(rig.panel.Series4.Count(), 16);
  EXPECT_EQ(state.CurrentBand, 1);
}

TEST_F(Sweep, APassStartingAtBandFiveAddsSixPoints) {
  rig.panel.Series4.Append(3, 3);
  state.CurrentBand = 5;
  Run();
  EXPECT_EQ(toggles, (std::vector<int32_t>{400, 480, 560}));
  EXPECT_EQ(rig.panel.Series4.Count(), 7);
}

TEST_F(Sweep, OpensTheOutputFirstWhenNothingHasOpenedIt) {
  open = false;
  Run();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(toggles.size(), 7u);
}

// Everyone who listens hears every band: a listener added later replaces none.
TEST_F(Sweep, EveryListenerHearsEveryBand) {
  std::vector<int32_t> second, started;
  sweep.bandPlayed.Add([&](const BirdBand& band) { second.push_back(band.band); });
  sweep.bandStarted.Add([&](int32_t k, const BandExtreme&) { started.push_back(k); });
  failAtBand = 6;
  EXPECT_THROW(Run(), AppError);
  EXPECT_EQ(second, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(bands.size(), 5u);
  EXPECT_EQ(started, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));  // the failing band had started
  EXPECT_EQ(rig.panel.Series4.Count(), 12);
}

TEST_F(Sweep, ABandCounterOutsideTheBandsStartsFromTheFirst) {
  for (int32_t start : {0, -3, 8, 400}) {
    toggles.clear();
    state.CurrentBand = start;
    Run();
    EXPECT_EQ(toggles.size(), 7u) << start;
  }
}

}  // namespace
}  // namespace earsight::testing
