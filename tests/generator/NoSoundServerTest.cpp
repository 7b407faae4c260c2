// Play with no sound server at all. The check runs in a child process of this
// test program whose sound server address leads nowhere, so it runs the same
// with or without a server on the machine (and under scripts/with-pulseaudio.sh).
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "windows/Program.h"
#include "support/ChildTest.h"
#include "support/Fakes.h"
#include "support/QStringPrinter.h"
#include "windows/Form2.h"

namespace earsight {
namespace {

constexpr char kChildMark[] = "EARSIGHT_NO_SOUND_SERVER_CHILD";

void PlayWithoutServer() {
  ASSERT_TRUE(QMediaDevices::audioOutputs().isEmpty()) << "a sound server answered after all";
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  ProgramOptions options;
  options.snapshotDir = dir.path();
  options.persistentVolume = false;
  options.messages = &messages;
  Program program(options);
  program.form2()->show();
  for (int mode : {0, 1}) {
    program.session().generatorPanel().ComboBox1.SetItemIndex(mode);
    QTest::mouseClick(program.form2()->btnPlay(), Qt::LeftButton);
    EXPECT_EQ(messages.messages.size(), mode + 1) << "mode " << mode;
    EXPECT_EQ(messages.messages.last(), QStringLiteral("Ошибка аудиоустройства"));
    EXPECT_TRUE(messages.errors.isEmpty()) << "a plain message, not the error box";
    EXPECT_EQ(program.form2()->btnPlay()->text(), QStringLiteral("Play"));
    EXPECT_FALSE(program.session().sound().GeneratorWorkerRunning());
    // The sound output opens all the same, to play once a server comes.
    EXPECT_TRUE(program.session().sound().AudioOpen());
    EXPECT_EQ(program.session().sound().generatorParameters().Song1Freq, 0) << "the parameters are not copied";
    EXPECT_EQ(program.session().sound().generatorParameters().Song1LeftLevel, 0);
    EXPECT_EQ(program.session().generatorPanel().Series1.Count(), 0) << "nothing is plotted";
  }
}

TEST(NoSoundServer, PlayShowsTheDeviceErrorAndNothingElseHappens) {
  if (qEnvironmentVariableIsSet(kChildMark)) {
    PlayWithoutServer();
    return;
  }
  QTemporaryDir runtime;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + runtime.filePath(QStringLiteral("none")));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  EXPECT_TRUE(testing::PassesInChild(environment, kChildMark, 60000));
}

}  // namespace
}  // namespace earsight
