#include <gtest/gtest.h>

#include <memory>

#include "core/Errors.h"
#include "session/AcquisitionCycle.h"
#include "support/Fakes.h"

namespace earsight {
namespace {

using testing::CallLog;

// Steps that log themselves, and can be told to fail.
class RecordingSteps : public AcquisitionSteps {
 public:
  explicit RecordingSteps(CallLog& log) : log_(log) {}
  QString failAt;

  void GrabFrame() override { Step(QStringLiteral("GrabFrame")); }
  void SaveSnapshot() override { Step(QStringLiteral("SaveSnapshot")); }
  void LoadPixels() override { Step(QStringLiteral("LoadPixels")); }
  void AnalyseFrame() override { Step(QStringLiteral("AnalyseFrame")); }
  void PrepareCue(CueLength length) override {
    Step(length == CueLength::Once ? QStringLiteral("PrepareCue") : QStringLiteral("PrepareCue for the run"));
  }
  void StopTramSound() override { Step(QStringLiteral("StopTramSound")); }

 private:
  void Step(const QString& name) {
    log_.Add(name);
    if (name == failAt) throw AppError(QStringLiteral("failed at ") + name);
  }
  CallLog& log_;
};

class Cycle : public ::testing::Test {
 protected:
  void SetMode(int mode) { state.mode = ModeFromIndex(mode); }

  CallLog log;
  MainPanel panel;
  std::unique_ptr<Unit1State> unit = std::make_unique<Unit1State>();
  testing::FakeCaptureDriver driver{&log};
  testing::FakeTimer timer{2000, &log};
  RecordingSteps steps{log};
  SessionState state;
  AcquisitionCycle cycle{panel, *unit, driver, timer, steps, state};
};

TEST_F(Cycle, StartConnectsEnablesTheTimerThenGrabsReadsAndPreparesWithoutAnalysis) {
  cycle.Button1Click();
  EXPECT_EQ(log.calls,
            (QStringList{"CreateWindow", "Connect 0", "TimerOn", "GrabFrame", "LoadPixels", "PrepareCue for the run"}));
  EXPECT_EQ(panel.Button1.Caption(), QStringLiteral("Stop"));
  EXPECT_TRUE(timer.Enabled());
  EXPECT_TRUE(unit->CaptureWnd);
}

TEST_F(Cycle, StartWithoutACaptureWindowIsOneGrabAndStaysIdle) {
  driver.canCreate = false;
  cycle.Button1Click();
  EXPECT_EQ(log.calls, (QStringList{"CreateWindow", "GrabFrame", "LoadPixels", "PrepareCue"}));
  EXPECT_EQ(panel.Button1.Caption(), QStringLiteral("Start"));
  EXPECT_FALSE(timer.Enabled());
}

TEST_F(Cycle, StopInATramModeStopsTheSoundThenTimerThenDisconnects) {
  SetMode(1);
  cycle.Button1Click();
  log.calls.clear();
  cycle.Button1Click();
  EXPECT_EQ(log.calls, (QStringList{"StopTramSound", "TimerOff", "Disconnect", "DestroyWindow"}));
  EXPECT_EQ(panel.Button1.Caption(), QStringLiteral("Start"));
  EXPECT_FALSE(unit->CaptureWnd);
  EXPECT_EQ(driver.windows, 0);
}

TEST_F(Cycle, StopInBirdModeLeavesTheMediaPlayerAlone) {
  SetMode(3);
  cycle.Button1Click();
  log.calls.clear();
  cycle.Button1Click();
  EXPECT_EQ(log.calls, (QStringList{"TimerOff", "Disconnect", "DestroyWindow"}));
}

TEST_F(Cycle, TickSetsAChangedIntervalThenGrabsReadsAndAnalyses) {
  cycle.Button1Click();
  log.calls.clear();
  cycle.Timer1Timer();
  EXPECT_EQ(log.calls, (QStringList{"Interval 300", "GrabFrame", "LoadPixels", "AnalyseFrame"}));
  log.calls.clear();
  cycle.Timer1Timer();  // unchanged interval: not set again (a QTimer would restart)
  EXPECT_EQ(log.calls, (QStringList{"GrabFrame", "LoadPixels", "AnalyseFrame"}));
  EXPECT_EQ(timer.intervalWrites, 1);
}

TEST_F(Cycle, TimeStepsBecomeWholeMillisecondsOfAtLeastOne) {
  const struct {
    const char* text;
    uint32_t interval;
  } cases[] = {{"150.9", 150}, {"300", 300}, {"1", 1}, {"0.5", 1}, {"0", 1}, {"-20", 1}, {"", 1},
               {"5000000000", 4294967295u}};
  for (const auto& c : cases) {
    panel.DDSpinEdit2.SetText(QString::fromLatin1(c.text));
    cycle.Timer1Timer();
    EXPECT_EQ(timer.Interval(), c.interval) << c.text;
  }
}

TEST_F(Cycle, OnceInATramModeRunsTheNineStepsAndLeavesStop) {
  SetMode(0);
  cycle.Button2Click();
  EXPECT_EQ(log.calls, (QStringList{"CreateWindow", "Connect 0", "GrabFrame", "SaveSnapshot", "LoadPixels",
                                    "AnalyseFrame", "PrepareCue", "Disconnect", "DestroyWindow"}));
  EXPECT_EQ(panel.Button2.Caption(), QStringLiteral("Stop"));
  log.calls.clear();
  cycle.Button2Click();
  EXPECT_EQ(log.calls, (QStringList{"StopTramSound"}));
  EXPECT_EQ(panel.Button2.Caption(), QStringLiteral("Once"));
}

TEST_F(Cycle, OnceInBirdModeReturnsToOnce) {
  SetMode(3);
  cycle.Button2Click();
  EXPECT_EQ(panel.Button2.Caption(), QStringLiteral("Once"));
  EXPECT_EQ(log.calls.last(), QStringLiteral("DestroyWindow"));
}

TEST_F(Cycle, OnceWithoutCaptureWindowKeepsTheCaption) {
  SetMode(1);
  driver.canCreate = false;
  cycle.Button2Click();
  EXPECT_EQ(log.calls, (QStringList{"CreateWindow", "GrabFrame", "SaveSnapshot", "LoadPixels", "AnalyseFrame",
                                    "PrepareCue"}));
  EXPECT_EQ(panel.Button2.Caption(), QStringLiteral("Once"));
}

TEST_F(Cycle, AFailingOnceStopsAtItsStepButStillDisconnects) {
  SetMode(0);
  for (const char* step : {"GrabFrame", "SaveSnapshot", "LoadPixels", "AnalyseFrame", "PrepareCue"}) {
    log.calls.clear();
    state.once = OnceState::Ready;
    steps.failAt = QString::fromLatin1(step);
    EXPECT_THROW(cycle.Button2Click(), AppError);
    EXPECT_EQ(log.calls.mid(log.calls.indexOf(steps.failAt)),
              (QStringList{steps.failAt, "Disconnect", "DestroyWindow"}))
        << step;
    EXPECT_FALSE(unit->CaptureWnd) << step;
    EXPECT_EQ(state.once, OnceState::Playing) << step;  // as it was left
    EXPECT_EQ(panel.Button2.Caption(), QStringLiteral("Stop")) << step;
  }
}

TEST_F(Cycle, OnceDuringARunSharesTheRunsCaptureWindow) {
  SetMode(3);
  cycle.Button1Click();
  log.calls.clear();
  cycle.Button2Click();  // the run's ticks steer its sound: it lasts the run
  EXPECT_EQ(log.calls,
            (QStringList{"GrabFrame", "SaveSnapshot", "LoadPixels", "AnalyseFrame", "PrepareCue for the run"}));
  EXPECT_TRUE(unit->CaptureWnd);
  EXPECT_TRUE(driver.connected);
  EXPECT_EQ(driver.windows, 1);
}

TEST_F(Cycle, AFailingTickLeavesTheRunGoing) {
  cycle.Button1Click();
  steps.failAt = QStringLiteral("AnalyseFrame");
  EXPECT_THROW(cycle.Timer1Timer(), AppError);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(panel.Button1.Caption(), QStringLiteral("Stop"));
}

// A caption written by hand (a view, a test) is only shown: the state decides
// what the next click does, and the caption follows the state again.
TEST_F(Cycle, CaptionsSetByHandDoNotChangeWhatTheNextClickDoes) {
  SetMode(3);
  panel.Button1.SetCaption(QStringLiteral("Stop"));
  cycle.Button1Click();
  EXPECT_EQ(log.calls,
            (QStringList{"CreateWindow", "Connect 0", "TimerOn", "GrabFrame", "LoadPixels", "PrepareCue for the run"}));
  EXPECT_EQ(state.run, RunState::Repeating);
  EXPECT_EQ(panel.Button1.Caption(), QStringLiteral("Stop"));

  panel.Button1.SetCaption(QStringLiteral("Start"));
  log.calls.clear();
  cycle.Button1Click();
  EXPECT_EQ(log.calls, (QStringList{"TimerOff", "Disconnect", "DestroyWindow"}));
  EXPECT_EQ(state.run, RunState::Idle);
  EXPECT_EQ(panel.Button1.Caption(), QStringLiteral("Start"));

  SetMode(0);
  panel.Button2.SetCaption(QStringLiteral("Stop"));
  log.calls.clear();
  cycle.Button2Click();  // a Once, not the stop of one
  EXPECT_EQ(log.calls.mid(2, 5), (QStringList{"GrabFrame", "SaveSnapshot", "LoadPixels", "AnalyseFrame", "PrepareCue"}));
  EXPECT_EQ(state.once, OnceState::Playing);
  panel.Button2.SetCaption(QStringLiteral("Once"));
  log.calls.clear();
  cycle.Button2Click();  // the stop of the Once that plays
  EXPECT_EQ(log.calls, (QStringList{"StopTramSound"}));
  EXPECT_EQ(state.once, OnceState::Ready);
  EXPECT_EQ(panel.Button2.Caption(), QStringLiteral("Once"));
}

// The mode list's indices and the mode they select; anything else selects none.
TEST(AnalysisModes, IndicesMapToModesAndBack) {
  const struct {
    int index;
    AnalysisMode mode;
  } cases[] = {{-1, AnalysisMode::None},           {0, AnalysisMode::BrightnessHalves},
               {1, AnalysisMode::ContrastHalves}, {2, AnalysisMode::GradientMaximum},
               {3, AnalysisMode::Birds},          {4, AnalysisMode::None},
               {-7, AnalysisMode::None}};
  for (const auto& c : cases) {
    EXPECT_EQ(ModeFromIndex(c.index), c.mode) << c.index;
    if (c.mode != AnalysisMode::None) EXPECT_EQ(ModeIndex(c.mode), c.index);
  }
  EXPECT_EQ(ModeIndex(AnalysisMode::None), -1);
}

}  // namespace
}  // namespace earsight
