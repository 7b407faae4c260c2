#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "acquisition/BitmapFile.h"
#include "session/Session.h"
#include "support/EventLoop.h"
#include "support/SessionParts.h"

namespace earsight {
namespace {

// Bright on the left half, dark on the right: the tram modes lean left.
QImage LeftBrightFrame() {
  QImage frame(352, 288, QImage::Format_RGB32);
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) frame.setPixel(x, y, x < 176 ? qRgb(220, 220, 220) : qRgb(30, 30, 30));
  return frame;
}

// A session without windows: frames from a fake driver, pulses to a fake device.
class SessionEvents : public ::testing::Test, protected testing::SessionParts {
 protected:
  SessionOptions Options() {
    driver.frame = LeftBrightFrame();
    return SessionParts::Options(driver);
  }
  // Runs a handler as the windows do: one guarded event.
  bool Click(void (Session::*handler)()) { return session.Guarded([&] { (session.*handler)(); }); }

  testing::FakeCaptureDriver driver;
  Session session{Options()};
};

TEST_F(SessionEvents, EveryListenerOfCueIssuedHearsEachSweepAndEachBalance) {
  std::vector<IssuedCue> first, second;
  QObject::connect(&session, &Session::cueIssued, [&](const IssuedCue& cue) { first.push_back(cue); });
  QObject::connect(&session, &Session::cueIssued, [&](const IssuedCue& cue) { second.push_back(cue); });
  session.FormShow();

  session.SetMode(AnalysisMode::Birds);
  for (int once = 1; once <= 2; ++once) {
    ASSERT_TRUE(Click(&Session::Button2Click)) << messages.errors.join(' ').toStdString();
    for (const auto* heard : {&first, &second}) {
      ASSERT_EQ(heard->size(), static_cast<size_t>(once));
      const IssuedCue& cue = heard->back();
      EXPECT_EQ(cue.kind, IssuedCue::Kind::Sweep);
      ASSERT_EQ(cue.bands.size(), 7u) << once;
      for (int k = 0; k < 7; ++k) EXPECT_EQ(cue.bands[k].band, k + 1);
    }
  }
  EXPECT_GE(waveOut.WriteCount(), 14u);  // every sweep queued its pulses

  session.SetMode(AnalysisMode::BrightnessHalves);
  ASSERT_TRUE(Click(&Session::Button2Click)) << messages.errors.join(' ').toStdString();
  for (const auto* heard : {&first, &second}) {
    ASSERT_EQ(heard->size(), 3u);
    const IssuedCue& cue = heard->back();
    EXPECT_EQ(cue.kind, IssuedCue::Kind::Balance);
    EXPECT_TRUE(cue.bands.empty());
    EXPECT_LT(cue.balance, 50);  // the bright half
    EXPECT_EQ(cue.balance, session.panel().ScrollBar1.Position());
    EXPECT_GT(cue.left, cue.right);
    EXPECT_EQ(cue.left, session.sound().volume().Left());
    EXPECT_EQ(cue.right, session.sound().volume().Right());
  }
  ASSERT_TRUE(Click(&Session::Button2Click));  // the tram sound stops: no cue
  EXPECT_EQ(first.size(), 3u);
}

TEST_F(SessionEvents, StateChangesAreToldOnStartStopOnceAndModes) {
  std::vector<SessionState> told;
  QObject::connect(&session, &Session::stateChanged, [&](const SessionState& state) { told.push_back(state); });
  using R = RunState;
  using O = OnceState;
  using M = AnalysisMode;
  const struct {
    const char* what;
    std::function<void()> act;
    std::vector<SessionState> expected;
  } steps[] = {
      {"mode set", [&] { session.SetMode(M::BrightnessHalves); }, {{R::Idle, O::Ready, M::BrightnessHalves}}},
      {"same mode again", [&] { session.SetMode(M::BrightnessHalves); }, {}},
      {"mode chosen in the list", [&] { session.panel().ComboBox1.SetItemIndex(2); },
       {{R::Idle, O::Ready, M::GradientMaximum}}},
      {"text typed in the list", [&] { session.panel().ComboBox1.SetText(QStringLiteral("trams")); },
       {{R::Idle, O::Ready, M::None}}},
      {"mode set", [&] { session.SetMode(M::ContrastHalves); }, {{R::Idle, O::Ready, M::ContrastHalves}}},
      {"Start", [&] { Click(&Session::Button1Click); }, {{R::Repeating, O::Ready, M::ContrastHalves}}},
      {"Once in the run", [&] { Click(&Session::Button2Click); }, {{R::Repeating, O::Playing, M::ContrastHalves}}},
      {"Stop of the Once", [&] { Click(&Session::Button2Click); }, {{R::Repeating, O::Ready, M::ContrastHalves}}},
      {"Stop", [&] { Click(&Session::Button1Click); }, {{R::Idle, O::Ready, M::ContrastHalves}}},
      {"mode set", [&] { session.SetMode(M::Birds); }, {{R::Idle, O::Ready, M::Birds}}},
      {"Once of the birds, over at once", [&] { Click(&Session::Button2Click); }, {}},
  };
  for (const auto& step : steps) {
    told.clear();
    step.act();
    ASSERT_TRUE(messages.errors.isEmpty()) << step.what << ": " << messages.errors.join(' ').toStdString();
    EXPECT_EQ(told, step.expected) << step.what;
    EXPECT_EQ(session.panel().Button1.Caption(), Button1Caption(session.State().run)) << step.what;
    EXPECT_EQ(session.panel().Button2.Caption(), Button2Caption(session.State().once)) << step.what;
    if (session.Mode() != M::None) {
      EXPECT_EQ(session.panel().AnalysisMode(), ModeIndex(session.Mode())) << step.what;
    }
  }
}

TEST_F(SessionEvents, ACaptionWrittenByHandLeavesTheNextClickToTheState) {
  session.SetMode(AnalysisMode::Birds);
  session.panel().Button1.SetCaption(QStringLiteral("Stop"));  // a view or a test writing it
  ASSERT_TRUE(Click(&Session::Button1Click));
  EXPECT_EQ(session.State().run, RunState::Repeating);
  EXPECT_TRUE(session.Timer1().Enabled());
  EXPECT_EQ(session.panel().Button1.Caption(), QStringLiteral("Stop"));
  ASSERT_TRUE(Click(&Session::Button1Click));
  EXPECT_EQ(session.State().run, RunState::Idle);
  EXPECT_FALSE(session.Timer1().Enabled());
}

TEST_F(SessionEvents, AFailedPassIsAnalysedAndItsErrorRaisedAsWellAsBoxed) {
  driver.frame = testing::GreyFrame(352, 288, 90);  // no gradient: the contrast mode fails
  int analysed = 0;
  bool lastFailed = false;
  QObject::connect(&session, &Session::frameAnalysed, [&](const AnalysisResult& result) {
    ++analysed;
    lastFailed = result.Failed();
  });
  QStringList raised, raisedToo;
  QObject::connect(&session, &Session::errorRaised, [&](const QString& message) { raised << message; });
  QObject::connect(&session, &Session::errorRaised, [&](const QString& message) { raisedToo << message; });
  int cues = 0;
  QObject::connect(&session, &Session::cueIssued, [&] { ++cues; });
  std::vector<SessionState> told;
  QObject::connect(&session, &Session::stateChanged, [&](const SessionState& state) { told.push_back(state); });

  session.SetMode(AnalysisMode::ContrastHalves);
  told.clear();
  EXPECT_FALSE(Click(&Session::Button2Click));
  // The Once stopped at its failing step, its Stop shown: that change is told too.
  EXPECT_EQ(told, (std::vector<SessionState>{{RunState::Idle, OnceState::Playing, AnalysisMode::ContrastHalves}}));
  EXPECT_EQ(analysed, 1);
  EXPECT_TRUE(lastFailed);
  EXPECT_EQ(raised, QStringList{QStringLiteral("Invalid floating point operation")});
  EXPECT_EQ(raisedToo, raised);
  EXPECT_EQ(messages.errors, QStringList{QStringLiteral("Invalid floating point operation.")});
  EXPECT_EQ(cues, 0);

  driver.frame = LeftBrightFrame();
  session.SetMode(AnalysisMode::BrightnessHalves);
  ASSERT_TRUE(Click(&Session::Button2Click));  // the Stop the failed Once left
  ASSERT_TRUE(Click(&Session::Button2Click));
  EXPECT_EQ(analysed, 2);
  EXPECT_FALSE(lastFailed);
  EXPECT_EQ(raised.size(), 1);
  EXPECT_EQ(cues, 1);
}

// The audio thread only marks a breakdown: the session finds it on its own
// thread and raises it once, however long it lasts, and again after a recovery.
TEST_F(SessionEvents, ASoundBreakdownIsRaisedOnceAsAnErrorAndAgainAfterARecovery) {
  QStringList failed, raised;
  QObject::connect(&session, &Session::soundFailed, [&](const QString& message) { failed << message; });
  QObject::connect(&session, &Session::errorRaised, [&](const QString& message) { raised << message; });
  session.SetMode(AnalysisMode::BrightnessHalves);
  ASSERT_TRUE(Click(&Session::Button1Click)) << messages.errors.join(' ').toStdString();
  const QString broken = QStringLiteral("Sound output failed: the sound server stopped taking sound");

  audio.failure = broken;
  ASSERT_TRUE(testing::SpinUntil([&] { return !failed.isEmpty(); }, 10000));
  testing::Spin(500);  // several more looks at the same breakdown
  EXPECT_EQ(failed, QStringList{broken});
  EXPECT_EQ(raised, QStringList{broken});
  EXPECT_EQ(messages.errors, QStringList{broken + QLatin1Char('.')}) << "one error box";
  EXPECT_TRUE(session.Timer1().Enabled()) << "the windows go on";

  audio.failure.clear();
  testing::Spin(1000);  // the session sees it playing again
  audio.failure = broken;
  ASSERT_TRUE(testing::SpinUntil([&] { return failed.size() == 2; }, 10000));
  EXPECT_EQ(raised.size(), 2);
  EXPECT_EQ(messages.errors.size(), 2);
}

TEST_F(SessionEvents, ASweepHoldsUntilItsPulsesPlayedAndTellsFrameAndCueInOrder) {
  QStringList order;
  QObject::connect(&session, &Session::frameGrabbed, [&] { order << QStringLiteral("grabbed"); });
  QObject::connect(&session, &Session::frameAnalysed, [&] { order << QStringLiteral("analysed"); });
  QObject::connect(&session, &Session::sweepBegan, [&] { order << QStringLiteral("sweep"); });
  QObject::connect(&session, &Session::cueSoundQueued, [&] { order << QStringLiteral("first sample"); });
  QObject::connect(&session, &Session::cueIssued, [&] { order << QStringLiteral("cue"); });
  QObject::connect(&session, &Session::sweepPlayedOut, [&] { order << QStringLiteral("played"); });
  session.FormShow();
  session.SetMode(AnalysisMode::Birds);
  ASSERT_TRUE(Click(&Session::Button2Click));
  // A device of its own says nothing of its pulses: the hold ends with the sweep.
  EXPECT_EQ(order, (QStringList{"grabbed", "analysed", "sweep", "first sample", "cue", "played"}));
}

// The session on a source whose first frame comes when the test says: what
// it tells, in order, as one list.
class SessionWaitingForFrames : public SessionEvents {
 protected:
  void SetUp() override {
    driver.firstFrameLate = true;
    session.SetMode(AnalysisMode::BrightnessHalves);
    QObject::connect(&session, &Session::stateChanged, [this](const SessionState& state) {
      told << QStringLiteral("state %1 %2").arg(Button1Caption(state.run), Button2Caption(state.once));
    });
    QObject::connect(&session, &Session::clickDone, [this] { told << QStringLiteral("click done"); });
    QObject::connect(&session, &Session::tickDone, [this] { told << QStringLiteral("tick done"); });
    QObject::connect(&session, &Session::frameGrabbed, [this] { told << QStringLiteral("grabbed"); });
    QObject::connect(&session, &Session::snapshotSaved, [this] { told << QStringLiteral("snapshot"); });
    QObject::connect(&session, &Session::errorRaised, [this](const QString& error) { told << error; });
  }
  // A run whose source came at once, then connected again (another camera)
  // and not yet delivering, and a tick of it that waits.
  void TickWaits() {
    driver.firstFrameLate = false;
    ASSERT_TRUE(Click(&Session::Button1Click));
    driver.firstFrameLate = true;
    driver.Connect(0);
    session.Timer1().SetInterval(1);
    ASSERT_TRUE(testing::SpinUntil([&] { return session.HandlerWaiting(); }, 60000));
    session.Timer1().SetInterval(600000);  // no tick but the one that waits
    told.clear();
  }

  QStringList told;
};

// A Start, a Once and a tick whose source has not delivered its first frame:
// each returns at once; the events are served while it waits (a timer, a
// socket, a key), and the ticks falling due meanwhile are dropped; once the
// frame came its rest runs as an event of its own, and what it tells comes
// once, at its end.
TEST_F(SessionWaitingForFrames, AHandlerReturnsAtOnceAndTellsItsEndWhenTheFrameCame) {
  const struct {
    const char* name;
    std::function<void()> handler;
    QStringList whenTheFrameCame;
  } cases[] = {
      {"Start", [this] { ASSERT_TRUE(Click(&Session::Button1Click)); },
       {"grabbed", "state Stop Once", "click done"}},
      {"Once", [this] { ASSERT_TRUE(Click(&Session::Button2Click)); },
       {"grabbed", "snapshot", "state Start Stop", "click done"}},
      {"tick", [this] { TickWaits(); }, {"grabbed", "tick done"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver.frame = LeftBrightFrame();
    c.handler();
    ASSERT_TRUE(session.HandlerWaiting());
    EXPECT_EQ(told, QStringList()) << "nothing told before the handler ended";
    session.Timer1().SetInterval(1);  // ticks fall due, and are dropped
    const testing::EventProbe events;
    EXPECT_TRUE(testing::SpinUntil([&] { return events.AllServed(); }, 60000));
    testing::Spin(50);
    session.Timer1().SetInterval(600000);
    EXPECT_EQ(told, QStringList()) << "a tick ran while the handler waited";
    ASSERT_TRUE(driver.EndFirstFrameWait());
    EXPECT_EQ(told, c.whenTheFrameCame);
    EXPECT_FALSE(session.HandlerWaiting());
    EXPECT_FALSE(session.frames().LastGrab().fallback);
    EXPECT_EQ(session.frames().frame().FrameBitmap, driver.frame);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(' ').toStdString();
    // Back to where the next case begins.
    if (session.State().run == RunState::Repeating) {
      ASSERT_TRUE(Click(&Session::Button1Click));
    }
    if (session.State().once == OnceState::Playing) {
      ASSERT_TRUE(Click(&Session::Button2Click));
    }
    told.clear();
  }
}

// A wait that ended without a frame: the rest of the handler takes the
// fallback frame, as a grab without a picture always does.
TEST_F(SessionWaitingForFrames, AWaitThatEndsWithoutAFrameTakesTheFallbackFrame) {
  driver.grabResult = 0;
  ASSERT_TRUE(Click(&Session::Button2Click));
  ASSERT_TRUE(driver.EndFirstFrameWait());
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(' ').toStdString();
  EXPECT_TRUE(session.frames().LastGrab().fallback);
  const QImage fallback = LoadBitmapFile(SnapshotFolder(dir.path()).FallbackFramePath());
  ASSERT_FALSE(fallback.isNull());
  EXPECT_EQ(session.frames().frame().FrameBitmap.convertToFormat(QImage::Format_RGB32), fallback.convertToFormat(QImage::Format_RGB32));
}

// An error in the rest of a handler goes where a handler's error goes (the
// error box, errorRaised), and its end is told after it.
TEST_F(SessionWaitingForFrames, AnErrorAfterTheWaitIsRaisedAndTheClickStillEnds) {
  QFile blocker(dir.filePath(QStringLiteral("plain-file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  SessionOptions options = Options();
  options.snapshotDir = blocker.fileName() + QStringLiteral("/snapshots");  // can never be made
  Session blocked(options);
  QStringList order;
  QObject::connect(&blocked, &Session::errorRaised, [&] { order << QStringLiteral("error"); });
  QObject::connect(&blocked, &Session::clickDone, [&] { order << QStringLiteral("click done"); });
  ASSERT_TRUE(blocked.Guarded([&] { blocked.Button2Click(); }));
  EXPECT_EQ(order, QStringList());
  ASSERT_TRUE(driver.EndFirstFrameWait());
  EXPECT_EQ(order, (QStringList{"error", "click done"}));
  ASSERT_EQ(messages.errors.size(), 1);
  EXPECT_TRUE(messages.errors[0].startsWith(QLatin1String("Cannot create file"))) << messages.errors[0].toStdString();
  EXPECT_FALSE(blocked.frames().frame().CaptureWnd) << "the failed Once gave back its capture window";
  EXPECT_FALSE(blocked.HandlerWaiting());
}

// Clicks while a Start waits: a Stop ends it, and its rest never runs; a Once
// runs once the Start has ended, as a click of its own. Each click tells its
// end once.
TEST_F(SessionWaitingForFrames, AClickWhileAStartWaitsStopsItOrComesAfterIt) {
  ASSERT_TRUE(Click(&Session::Button1Click));
  ASSERT_TRUE(Click(&Session::Button1Click));  // Stop
  EXPECT_EQ(told, (QStringList{"click done", "click done"})) << "the run never began: no state to tell";
  EXPECT_FALSE(session.HandlerWaiting());
  EXPECT_FALSE(session.Timer1().Enabled());
  EXPECT_FALSE(session.frames().frame().CaptureWnd);
  EXPECT_FALSE(driver.EndFirstFrameWait()) << "the Stop let the source go";
  EXPECT_EQ(told.count(QStringLiteral("grabbed")), 0);

  told.clear();
  ASSERT_TRUE(Click(&Session::Button1Click));
  ASSERT_TRUE(Click(&Session::Button2Click));  // Once
  EXPECT_EQ(told, QStringList());
  ASSERT_TRUE(driver.EndFirstFrameWait());
  EXPECT_EQ(told, (QStringList{"grabbed", "state Stop Once", "click done", "grabbed", "snapshot", "state Stop Stop",
                               "click done"}));
  EXPECT_TRUE(session.frames().frame().CaptureWnd) << "the Once shared the run's capture window";
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(' ').toStdString();
}

// A Stop while a tick waits ends the tick (told done once) and the run.
TEST_F(SessionWaitingForFrames, AStopWhileATickWaitsEndsTheTickAndTheRun) {
  TickWaits();
  ASSERT_TRUE(Click(&Session::Button1Click));
  EXPECT_EQ(told, (QStringList{"tick done", "state Start Once", "click done"}));
  EXPECT_FALSE(driver.EndFirstFrameWait());
  testing::Spin(50);
  EXPECT_EQ(told.count(QStringLiteral("grabbed")), 0);
  EXPECT_EQ(told.count(QStringLiteral("tick done")), 1);
}

}  // namespace
}  // namespace earsight