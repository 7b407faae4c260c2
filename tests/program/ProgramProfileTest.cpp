#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "windows/Program.h"
#include "settings/SettingsFile.h"
#include "support/Fakes.h"
#include "support/TemporarySettings.h"
#include "windows/Form1.h"
#include "windows/Form2.h"

namespace earsight {
namespace {

testing::ManualAudioBackend& Audio() {
  static testing::ManualAudioBackend output;
  return output;
}

ProgramOptions Options(const QTemporaryDir& dir, MessageSink* messages) {
  ProgramOptions options;
  options.audioBackend = &Audio();
  options.snapshotDir = dir.path();
  options.messages = messages;
  return options;
}

// The volume the user sets in the windows goes to the profile they were
// started with, and comes back from it; another profile is untouched.
TEST(ProgramProfile, TheWindowsKeepTheirVolumeInTheChosenProfile) {
  testing::TemporarySettings settings;
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  ProgramOptions street = Options(dir, &messages);
  street.profile = QStringLiteral("street");
  {
    Program program(street);
    EXPECT_EQ(program.volume().Word(), 0xFFFFFFFFu);
    program.Show();
    program.panel().DDSpinEdit1.SetValue(2000);
    program.panel().ScrollBar1.SetPosition(75);
  }
  const uint32_t set = 1000u | (3000u << 16);
  EXPECT_EQ(LoadProfile(QStringLiteral("street")).cueVolume, set);
  EXPECT_FALSE(QFile::exists(SettingsFile::ProfilesFolder() + QStringLiteral("/default.conf")));
  EXPECT_EQ(Program(street).volume().Word(), set);
  EXPECT_EQ(Program(Options(dir, &messages)).volume().Word(), 0xFFFFFFFFu) << "the default profile";
}

// A start with no key pressed leaves the profile as it was, byte for byte:
// volumes that the field's halving would round, a damaged value, a comment.
TEST(ProgramProfile, AStartWritesNothing) {
  testing::TemporarySettings settings;
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  for (const uint32_t word : {30000u | (60000u << 16), 3u | (7u << 16), 7u}) {
    const QString path = SettingsFile::ProfilesFolder() + QStringLiteral("/default.conf");
    ASSERT_TRUE(QDir().mkpath(SettingsFile::ProfilesFolder()));
    const QByteArray text = "# mine\n[output]\nvolume=" + QByteArray::number(word) + "\n[capture]\nsource=\"broken\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    {
      Program program(Options(dir, &messages));
      program.Show();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), text.toStdString()) << word;
    file.close();
  }
}

TEST(ProgramProfile, TheQuitKeyClosesTheWindows) {
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  ProgramOptions options = Options(dir, &messages);
  options.persistentVolume = false;
  Program program(options);
  program.Show();
  program.Button3Click();
  ASSERT_TRUE(program.form1()->isVisible());
  ASSERT_TRUE(program.form2()->isVisible());
  program.Act(KeyAction::Quit);
  EXPECT_FALSE(program.form1()->isVisible());
  EXPECT_FALSE(program.form2()->isVisible());
}

}  // namespace
}  // namespace earsight
