#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <vector>

#include "session/Session.h"
#include "support/EventLoop.h"
#include "support/FakeWaveOutDevice.h"
#include "support/Fakes.h"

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
class SessionEvents : public ::testing::Test {
 protected:
  SessionOptions Options() {
    driver.frame = LeftBrightFrame();
    SessionOptions options;
    options.messages = &messages;
    options.driver = &driver;
    options.audioBackend = &audio;
    options.waveOut = &waveOut;
    options.snapshotDir = dir.path();
    return options;
  }
  // Runs a handler as the windows do: one guarded event.
  bool Click(void (Session::*handler)()) { return session.Guarded([&] { (session.*handler)(); }); }

  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::FakeCaptureDriver driver;
  testing::FakeWaveOutDevice waveOut;
  testing::ManualAudioBackend audio;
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
    EXPECT_EQ(cue.left, session.volume().Left());
    EXPECT_EQ(cue.right, session.volume().Right());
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
    if (session.Mode() != M::None) EXPECT_EQ(session.panel().AnalysisMode(), ModeIndex(session.Mode())) << step.what;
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

}  // namespace
}  // namespace earsight
