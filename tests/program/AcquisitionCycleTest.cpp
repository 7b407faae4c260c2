#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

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

// The cycle with fakes all round, logging in one list.
struct CycleRig {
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

class Cycle : public ::testing::Test, protected CycleRig {};

using Waiting = AcquisitionCycle::Waiting;

// Each handler as it waits for its source's first frame, the log cleared.
void StartWaits(CycleRig& r) {
  r.driver.firstFrameLate = true;
  r.cycle.Button1Click();
  r.log.calls.clear();
}
void OnceWaits(CycleRig& r) {
  r.driver.firstFrameLate = true;
  r.cycle.Button2Click();
  r.log.calls.clear();
}
// A run whose source came at once, then connected again (another camera)
// and not yet delivering.
void RunReconnectedLate(CycleRig& r) {
  r.cycle.Button1Click();
  r.driver.firstFrameLate = true;
  r.driver.Connect(0);
}
void TickWaits(CycleRig& r) {
  RunReconnectedLate(r);
  r.cycle.Timer1Timer();
  r.log.calls.clear();
}
void SharedOnceWaits(CycleRig& r) {
  RunReconnectedLate(r);
  r.cycle.Button2Click();
  r.log.calls.clear();
}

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

// A handler whose grab would wait for the source's first frame returns at
// once; ticks falling due meanwhile are dropped; and when the driver tells that
// the frame came, the rest of the handler runs in its order.
TEST(CycleWaitingForTheFirstFrame, AHandlerStopsShortOfItsGrabAndGoesOnWhenTold) {
  const struct {
    const char* name;
    std::function<void(CycleRig&)> setUp;
    std::function<void(CycleRig&)> handler;
    Waiting waiting;
    QStringList untilTheWait;
    QStringList afterIt;
  } cases[] = {
      {"Start", [](CycleRig&) {}, [](CycleRig& r) { r.cycle.Button1Click(); }, Waiting::Start,
       {"CreateWindow", "Connect 0", "TimerOn", "AwaitFirstFrame"},
       {"FirstFrameWaitEnded", "GrabFrame", "LoadPixels", "PrepareCue for the run"}},
      {"Once", [](CycleRig&) {}, [](CycleRig& r) { r.cycle.Button2Click(); }, Waiting::Once,
       {"CreateWindow", "Connect 0", "AwaitFirstFrame"},
       {"FirstFrameWaitEnded", "GrabFrame", "SaveSnapshot", "LoadPixels", "AnalyseFrame", "PrepareCue", "Disconnect",
        "DestroyWindow"}},
      {"tick", RunReconnectedLate, [](CycleRig& r) { r.cycle.Timer1Timer(); }, Waiting::Tick,
       {"Interval 300", "AwaitFirstFrame"}, {"FirstFrameWaitEnded", "GrabFrame", "LoadPixels", "AnalyseFrame"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CycleRig r;
    r.SetMode(0);
    c.setUp(r);
    r.driver.firstFrameLate = true;
    r.log.calls.clear();
    c.handler(r);
    EXPECT_EQ(r.log.calls, c.untilTheWait);
    EXPECT_EQ(r.cycle.Suspended(), c.waiting);
    EXPECT_TRUE(r.cycle.Busy());
    r.cycle.Timer1Timer();
    r.cycle.Timer1Timer();
    EXPECT_EQ(r.log.calls, c.untilTheWait) << "a tick due meanwhile runs nothing";
    r.log.calls.clear();
    ASSERT_TRUE(r.driver.EndFirstFrameWait());
    EXPECT_EQ(r.log.calls, c.afterIt);
    EXPECT_FALSE(r.cycle.Busy());
    r.cycle.Resume();  // told twice: nothing more
    EXPECT_EQ(r.log.calls, c.afterIt);
  }
}

// A click while a handler waits: a Stop acts at once and ends what it stops,
// whose rest then never runs; the Stop of a Once that plays acts at once and
// leaves the waiting handler be; a click that would begin an acquisition is
// kept for when the waiting handler has ended.
TEST(CycleWaitingForTheFirstFrame, AClickMeanwhileStopsAtOnceOrWaitsItsTurn) {
  using Click = AcquisitionCycle::Click;
  const auto startStop = [](CycleRig& r) { r.cycle.Button1Click(); };
  const auto onceStop = [](CycleRig& r) { r.cycle.Button2Click(); };
  const auto onceThenStartWaits = [](CycleRig& r) {
    r.cycle.Button2Click();  // a tram sound played once, its Stop shown
    StartWaits(r);
  };
  const struct {
    const char* name;
    std::function<void(CycleRig&)> wait;
    std::function<void(CycleRig&)> click;
    QStringList clickDoes;
    RunState run;
    OnceState once;
    QStringList restWhenTold;  // empty: the waiting handler has ended
    std::optional<Click> queued;
  } cases[] = {
      {"Stop of a waiting Start", StartWaits, startStop, {"StopTramSound", "TimerOff", "Disconnect", "DestroyWindow"},
       RunState::Idle, OnceState::Ready, {}, std::nullopt},
      {"Stop of the run while a tick waits", TickWaits, startStop,
       {"StopTramSound", "TimerOff", "Disconnect", "DestroyWindow"}, RunState::Idle, OnceState::Ready, {}, std::nullopt},
      {"Stop of a waiting Once", OnceWaits, onceStop, {"Disconnect", "DestroyWindow", "StopTramSound"}, RunState::Idle,
       OnceState::Ready, {}, std::nullopt},
      {"Stop of the run while its Once waits", SharedOnceWaits, startStop,
       {"StopTramSound", "TimerOff", "Disconnect", "DestroyWindow"}, RunState::Idle, OnceState::Ready, {}, std::nullopt},
      {"Once while a Start waits", StartWaits, onceStop, {}, RunState::Repeating, OnceState::Ready,
       {"FirstFrameWaitEnded", "GrabFrame", "LoadPixels", "PrepareCue for the run"}, Click::OnceStop},
      {"Once while a tick waits", TickWaits, onceStop, {}, RunState::Repeating, OnceState::Ready,
       {"FirstFrameWaitEnded", "GrabFrame", "LoadPixels", "AnalyseFrame"}, Click::OnceStop},
      {"Start while a Once waits", OnceWaits, startStop, {}, RunState::Idle, OnceState::Playing,
       {"FirstFrameWaitEnded", "GrabFrame", "SaveSnapshot", "LoadPixels", "AnalyseFrame", "PrepareCue", "Disconnect",
        "DestroyWindow"},
       Click::StartStop},
      {"Stop of a playing Once while a Start waits", onceThenStartWaits, onceStop, {"StopTramSound"},
       RunState::Repeating, OnceState::Ready, {"FirstFrameWaitEnded", "GrabFrame", "LoadPixels", "PrepareCue for the run"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CycleRig r;
    r.SetMode(0);
    c.wait(r);
    ASSERT_TRUE(r.cycle.Busy());
    c.click(r);
    EXPECT_EQ(r.log.calls, c.clickDoes);
    EXPECT_EQ(r.state.run, c.run);
    EXPECT_EQ(r.state.once, c.once);
    EXPECT_EQ(r.panel.Button1.Caption(), Button1Caption(c.run));
    EXPECT_EQ(r.panel.Button2.Caption(), Button2Caption(c.once));
    EXPECT_EQ(r.cycle.Busy(), !c.restWhenTold.isEmpty());
    EXPECT_EQ(r.cycle.TakeQueuedClick(), std::nullopt) << "given only once the waiting handler has ended";
    r.log.calls.clear();
    r.driver.EndFirstFrameWait();
    r.cycle.Resume();  // a call the driver had posted before the Stop: nothing
    EXPECT_EQ(r.log.calls, c.restWhenTold);
    EXPECT_FALSE(r.cycle.Busy());
    EXPECT_EQ(r.cycle.TakeQueuedClick(), c.queued);
    EXPECT_EQ(r.cycle.TakeQueuedClick(), std::nullopt) << "given once";
    EXPECT_EQ(r.driver.windows, r.unit->CaptureWnd ? 1 : 0);
  }
}

// A waiting Once that fails after its wait gives back its capture window, as
// one that never waited does.
TEST(CycleWaitingForTheFirstFrame, AOnceThatFailsAfterItsWaitStillDisconnects) {
  CycleRig r;
  r.SetMode(0);
  OnceWaits(r);
  r.steps.failAt = QStringLiteral("LoadPixels");
  EXPECT_THROW(r.driver.EndFirstFrameWait(), AppError);
  EXPECT_EQ(r.log.calls, (QStringList{"FirstFrameWaitEnded", "GrabFrame", "SaveSnapshot", "LoadPixels", "Disconnect",
                                      "DestroyWindow"}));
  EXPECT_FALSE(r.unit->CaptureWnd);
  EXPECT_FALSE(r.cycle.Busy());
}

// A cycle that has gone, or that was abandoned, is not called back: the
// driver's call reaches none of its steps.
TEST(CycleWaitingForTheFirstFrame, AGoneOrAbandonedCycleIsNotCalledBack) {
  CycleRig r;
  r.driver.firstFrameLate = true;
  auto gone = std::make_unique<AcquisitionCycle>(r.panel, *r.unit, r.driver, r.timer, r.steps, r.state);
  gone->Button1Click();
  gone.reset();
  r.log.calls.clear();
  EXPECT_TRUE(r.driver.EndFirstFrameWait());
  EXPECT_EQ(r.log.calls, QStringList{"FirstFrameWaitEnded"});

  r.driver.Connect(0);
  r.state = SessionState{};
  r.unit->CaptureWnd = false;
  StartWaits(r);
  r.cycle.Abandon();
  EXPECT_FALSE(r.cycle.Busy());
  r.driver.EndFirstFrameWait();
  EXPECT_EQ(r.log.calls, QStringList{"FirstFrameWaitEnded"});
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
