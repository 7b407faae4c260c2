// The keyboard is answered while the bird mode runs fast: the sweep queues its
// pulses and returns, so a key waits at most for the tick in progress.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "audio/PacedClockBackend.h"
#include "windows/Program.h"
#include "support/Fakes.h"
#include "windows/Form1.h"

namespace earsight {
namespace {

TEST(Responsiveness, F6StopsAFastBirdRunBeforeItsNextTick) {
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  testing::FakeCaptureDriver driver;
  driver.frame = testing::GreyFrame(352, 288, 90);
  for (int x = 0; x < 352; x += 40)  // edges in every band, so every tick plays seven pulses
    for (int y = 0; y < 288; ++y) driver.frame.setPixel(x, y, qRgb(230, 230, 230));
  PacedClockBackend sound;  // the real engine and generator voice, at a sound card's pace
  ProgramOptions options;
  options.snapshotDir = dir.path();
  options.persistentVolume = false;
  options.messages = &messages;
  options.driver = &driver;
  options.audioBackend = &sound;
  Program program(options);
  program.Show();
  program.form1()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(program.form1()));
  program.panel().ComboBox1.SetItemIndex(3);
  program.panel().DDSpinEdit2.SetValue(50);
  program.Timer1().SetInterval(50);  // no 2 s wait for the first tick

  // On the fifth tick a key arrives as the tick begins, as a user's key may:
  // it is handled once the event loop is free again, before any further tick.
  // How long a tick holds the loop is measured by bench/ui-blocking.sh.
  int ticks = 0;
  int answeredAtTick = -1;
  auto tick = program.Timer1().OnTimer;
  program.Timer1().OnTimer = [&] {
    if (++ticks == 5) {
      QMetaObject::invokeMethod(
          program.form1(),
          [&] {
            QTest::keyClick(program.form1(), Qt::Key_F6);
            if (program.panel().Button1.Is("Start")) answeredAtTick = ticks;
          },
          Qt::QueuedConnection);
    }
    tick();
  };
  QTest::keyClick(program.form1(), Qt::Key_F6);
  ASSERT_TRUE(program.panel().Button1.Is("Stop")) << "the run started";
  ASSERT_TRUE(QTest::qWaitFor([&] { return answeredAtTick >= 0; }, 60000)) << ticks << " ticks";
  EXPECT_EQ(answeredAtTick, 5);
  EXPECT_EQ(ticks, 5);
  EXPECT_FALSE(program.Timer1().Enabled());
  EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace earsight
