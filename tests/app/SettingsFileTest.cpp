/*
 * Checks how settings are kept in one text file per profile: what is saved must load back equal,
 * and a missing or damaged file must still give usable settings. Most tests open a profile in a
 * temporary folder, save or write raw text there, and compare the loaded settings and the warnings
 * with what is expected. Those that load or save also hold a TemporarySettings first, because
 * loading can take a volume from the user's QSettings. The last test starts the real program and
 * reads its stderr instead of calling the class.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "app/SettingsFile.h"
#include "support/SmallDisk.h"
#include "support/TemporarySettings.h"

namespace earsight {
namespace {

// The name must be a valid one, since the result is used at once; names that are refused are
// tested through ForProfile itself.
SettingsFile Profile(const QString& name, const QString& folder) {
  QString problem;
  std::optional<SettingsFile> file = SettingsFile::ForProfile(name, &problem, folder);
  EXPECT_TRUE(file.has_value()) << problem.toStdString();
  return *file;
}

// Replaces the whole file, so a test can write one case after another to the same path. The folder
// must exist already, as QFile does not create it.
void Write(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(text);
}

// A file that cannot be opened gives the same empty bytes as an empty one.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts from the defaults, so an expected value names only the fields that differ from them.
Settings With(const std::function<void(Settings&)>& change) {
  Settings settings;
  change(settings);
  return settings;
}

TEST(SettingsFile, EveryFieldComesBackAsSaved) {
  testing::TemporarySettings oldSettings;
  QTemporaryDir dir;
  // The values sit at the ends of their ranges or are hard to write as text: separators, comment
  // signs, quotes, outer spaces, a line break, a tab and Cyrillic letters. The two halves of a
  // volume word differ in some cases, as in 1000 and 3000, so swapped halves would show. The last
  // two cases set one trailing flag each, so flags mixed up with each other would show too.
  const Settings cases[] = {
      Settings{},
      {0, 12.5, 0, false, -1, 0, QStringLiteral("fallback"), QStringLiteral("0")},
      {2, 3600000, 1000u | (3000u << 16), true, 1, 0.25, QStringLiteral("rtsp://cam.local:554/live?a=1,b=2#x"),
       QStringLiteral("USB Camera: HD")},
      {1, 1, 0xFFFFu, true, 0.1, 0.7, QStringLiteral("  /media/ My \"video\" \\ here.mp4 "),
       QStringLiteral("line\none\ttab")},
      {3, 300, 0xFFFF0000u, false, -0.5, 1, QStringLiteral("\"quoted\""), QStringLiteral("Камера; # не комментарий")},
      {3, 300, 0xFFFFFFFFu, true, 0, 1, QStringLiteral("camera"), QString(), true},
      {3, 300, 0xFFFFFFFFu, true, 0, 1, QStringLiteral("camera"), QString(), false, true},
  };
  // One file serves all cases, so each save must also replace what the case before left: the empty
  // camera follows a camera with a name, and must not load as that name.
  const SettingsFile file = Profile(QStringLiteral("round-trip"), dir.path());
  for (const Settings& settings : cases) {
    QString error;
    ASSERT_TRUE(file.Save(settings, &error)) << error.toStdString();
    QStringList warnings;
    EXPECT_EQ(file.Load(&warnings), settings) << Contents(file.Path()).toStdString();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
  }
}

TEST(SettingsFile, NoFileGivesTheDefaultsAndMakesNone) {
  testing::TemporarySettings oldSettings;
  QTemporaryDir dir;
  // Neither folder of this path exists, so loading has to cope with more than a missing file.
  const SettingsFile file = Profile(QStringLiteral("default"), dir.filePath(QStringLiteral("not/yet")));
  QStringList warnings;
  const Settings settings = file.Load(&warnings);
  EXPECT_EQ(settings, Settings{});
  // Comparing with Settings{} would still pass if a default were changed; these literal values
  // would not.
  EXPECT_EQ(settings.mode, 3);
  EXPECT_EQ(settings.timeStepMs, 300);
  EXPECT_EQ(settings.cueVolume, 0xFFFFFFFFu);
  EXPECT_TRUE(settings.speech);
  EXPECT_EQ(settings.source, QStringLiteral("camera"));
  EXPECT_TRUE(warnings.isEmpty());
  EXPECT_FALSE(QFile::exists(file.Path()));
}

// Each damaged value falls back to its default with one line naming the file
// and the key; the good values around it are kept.
TEST(SettingsFile, DamagedValuesGiveTheDefaultAndAWarning) {
  testing::TemporarySettings oldSettings;
  QTemporaryDir dir;
  const SettingsFile file = Profile(QStringLiteral("damaged"), dir.path());
  // The part common to the warnings. Line numbers and keys come after it, so the text of each case
  // shows only what is particular to it.
  const QString at = QStringLiteral("settings ") + file.Path() + QStringLiteral(": ");
  // In the first case mode 4 is refused and becomes 3, while the time step of 50 beside it is
  // kept, so only timeStepMs differs from the defaults. 4294967296 is one more than a 32-bit
  // volume word can hold. "nan" can be read as a floating-point number but compares false with
  // both limits, so it has to be refused by more than a test for too small or too large. The
  // binary text is given its length of 10 because it contains zero bytes.
  const struct {
    const char* name;
    QByteArray text;
    Settings expected;
    QString warning;  // empty: none
  } cases[] = {
      {"a mode out of range", "[analysis]\nmode=4\ntime_step_ms=50\n", With([](Settings& s) { s.timeStepMs = 50; }),
       at + "analysis/mode is '4', not a whole number from 0 to 3; 3 is used"},
      {"a word for a number", "[analysis]\ntime_step_ms=fast\n", Settings{},
       at + "analysis/time_step_ms is 'fast', not a number from 1 to 3600000; 300 is used"},
      {"no time step", "[analysis]\ntime_step_ms=0\n", Settings{},
       at + "analysis/time_step_ms is '0', not a number from 1 to 3600000; 300 is used"},
      {"a volume word too large", "[output]\nvolume=4294967296\n", Settings{},
       at + "output/volume is '4294967296', not a whole number from 0 to 4294967295; 4294967295 is used"},
      {"a negative volume word", "[output]\nvolume=-1\n", Settings{},
       at + "output/volume is '-1', not a whole number from 0 to 4294967295; 4294967295 is used"},
      {"speech neither on nor off", "[speech]\nenabled=maybe\nrate=0.5\n",
       With([](Settings& s) { s.speechRate = 0.5; }), at + "speech/enabled is 'maybe', not true or false; true is used"},
      {"a rate beyond the fastest", "[speech]\nrate=2\n", Settings{},
       at + "speech/rate is '2', not a number from -1 to 1; 0 is used"},
      {"a speech volume that is no number", "[speech]\nvolume=nan\n", Settings{},
       at + "speech/volume is 'nan', not a number from 0 to 1; 1 is used"},
      {"an empty source", "[capture]\nsource=\ncamera=2\n", With([](Settings& s) { s.camera = QStringLiteral("2"); }),
       at + "capture/source is '', not a text that is not empty; 'camera' is used"},
      {"an unfinished quotation", "[capture]\nsource=\"video.mp4\n", Settings{},
       at + "capture/source is '\"video.mp4', not a text that is not empty; 'camera' is used"},
      {"a stray line among good ones", "[analysis]\nmode=1\ngarbage\nmore garbage\n",
       With([](Settings& s) { s.mode = 1; }), at + "line 3 is no setting, ignored"},
      {"binary noise", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10) + "\n\xff\xfe\n", Settings{},
       at + "line 1 is no setting, ignored"},
      {"unknown keys and comments are no damage", "# mine\n; also mine\n[future]\nkey=1\n[analysis]\nmode = 0 \n",
       With([](Settings& s) { s.mode = 0; }), QString()},
  };
  for (const auto& c : cases) {
    Write(file.Path(), c.text);
    QStringList warnings;
    EXPECT_EQ(file.Load(&warnings), c.expected) << c.name;
    // The whole list is compared, so a second warning fails the case. Two stray lines, 3 and 4 in
    // one case, give a single warning that names the first.
    EXPECT_EQ(warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning})
        << c.name << ": " << warnings.join(QLatin1Char('\n')).toStdString();
  }
}

TEST(SettingsFile, AProfileNameMustBeAFileName) {
  // Letters means ASCII letters here: the Cyrillic name is refused. A dot is refused anywhere,
  // which rules out ".." as well as a name that brings its own ".conf".
  const struct {
    const char* name;
    bool taken;
  } cases[] = {
      {"default", true}, {"street", true},  {"in-doors_2", true}, {"", false},       {"..", false},
      {"../x", false},   {"a/b", false},    {"/etc/x", false},    {"x.conf", false}, {"with space", false},
      {"улица", false},  {"-", true},       {"tab\t", false},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    const QString name = QString::fromUtf8(c.name);
    QString problem;
    EXPECT_EQ(SettingsFile::ForProfile(name, &problem, dir.path()).has_value(), c.taken) << c.name;
    // Both ways of asking must agree: NameProblem is empty exactly for the names ForProfile takes.
    EXPECT_EQ(SettingsFile::NameProblem(name).isEmpty(), c.taken) << c.name;
    if (!c.taken) {
      // The refused name is quoted unchanged, so an empty one appears as ''.
      EXPECT_EQ(problem, QStringLiteral("a profile's name is letters, digits, '-' and '_', not '%1'").arg(name));
    }
  }
}

// The volume the windows kept before there were profiles is the volume of a
// profile that has none of its own; the old setting stays for an older program.
TEST(SettingsFile, TheOldVolumeSettingIsTakenOver) {
  testing::TemporarySettings oldSettings;
  // The low half is 1234 and the high half 5678, together 372114642, a value no default could give
  // by chance.
  QSettings().setValue(QStringLiteral("output/volume"), 1234u | (5678u << 16));
  QTemporaryDir dir;
  const SettingsFile file = Profile(QStringLiteral("default"), dir.path());
  EXPECT_EQ(file.Load(nullptr).cueVolume, 1234u | (5678u << 16));
  // Saving another field must not lose the volume taken over: the loaded settings carry it into
  // the save, and it reads back the same.
  Settings settings = file.Load(nullptr);
  settings.mode = 1;
  ASSERT_TRUE(file.Save(settings, nullptr));
  EXPECT_EQ(file.Load(nullptr).cueVolume, 1234u | (5678u << 16));
  settings.cueVolume = 42;
  ASSERT_TRUE(file.Save(settings, nullptr));
  EXPECT_EQ(file.Load(nullptr).cueVolume, 42u) << "the profile's own volume wins";
  // Neither save may have touched the old setting, although the profile now says 42.
  EXPECT_EQ(QSettings().value(QStringLiteral("output/volume")).toUInt(), 1234u | (5678u << 16));
}

TEST(SettingsFile, TwoProfilesAreKeptApart) {
  testing::TemporarySettings oldSettings;
  QTemporaryDir dir;
  const SettingsFile street = Profile(QStringLiteral("street"), dir.path());
  const SettingsFile indoors = Profile(QStringLiteral("indoors"), dir.path());
  const Settings loud = With([](Settings& s) {
    s.mode = 0;
    s.cueVolume = 0xFFFFFFFFu;
    s.source = QStringLiteral("camera");
  });
  const Settings quiet = With([](Settings& s) {
    s.mode = 3;
    s.cueVolume = 100u | (100u << 16);
    s.speech = false;
  });
  // Both are saved before either is loaded; if they shared a file, the first load would give the
  // quiet values.
  ASSERT_TRUE(street.Save(loud, nullptr));
  ASSERT_TRUE(indoors.Save(quiet, nullptr));
  EXPECT_EQ(street.Load(nullptr), loud);
  EXPECT_EQ(indoors.Load(nullptr), quiet);
  EXPECT_NE(street.Path(), indoors.Path());
}

// Profiles live beside the user's QSettings file: where the windows always kept
// their settings, and where a test's private settings are.
TEST(SettingsFile, ProfilesAreBesideTheUsersSettings) {
  testing::TemporarySettings oldSettings;
  const QString folder = SettingsFile::ProfilesFolder();
  EXPECT_EQ(QFileInfo(QSettings().fileName()).dir().filePath(QStringLiteral("profiles")), folder);
  // Nothing has been saved under this name before, so the change starts from the defaults and has
  // to create the file that the next line looks for.
  ChangeProfile(QStringLiteral("kept"), [](Settings& s) { s.timeStepMs = 75; });
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/kept.conf")));
  EXPECT_EQ(LoadProfile(QStringLiteral("kept")).timeStepMs, 75);
}

TEST(SettingsFile, AFullDiskLeavesTheOldFileWhole) {
  testing::TemporarySettings oldSettings;
  testing::SmallDisk disk(64);
  // Where the small disk cannot be mounted the test is skipped with the reason, not failed.
  if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot().toStdString();
  const SettingsFile file = Profile(QStringLiteral("default"), disk.Path());
  const Settings first = With([](Settings& s) { s.mode = 1; });
  ASSERT_TRUE(file.Save(first, nullptr));
  const QByteArray before = Contents(file.Path());
  // Comes after the first save, which needs room, and before the second, which must find none.
  disk.Leave(QStringLiteral("filler"), QByteArray(128 * 1024, 'x'));  // fills it: what fits is written
  Settings second = first;
  // 8000 characters take at least as many bytes, so the new text cannot slip into the space of a
  // short file.
  second.source = QString(8000, QLatin1Char('v'));
  QString error;
  EXPECT_FALSE(file.Save(second, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write the settings ") + file.Path() + QStringLiteral(": ")))
      << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("No space left on device"))) << error.toStdString();
  // Compared byte for byte: a file cut short or emptied by the failed save would differ here even
  // if it still loaded.
  EXPECT_EQ(Contents(file.Path()), before);
  EXPECT_EQ(file.Load(nullptr), first);
  // No half-written temporary file may stay behind either.
  EXPECT_EQ(disk.Entries(), (QStringList{QStringLiteral("default.conf"), QStringLiteral("filler")}));
}

// The program itself: a bad name is bad usage; the run finds its profile under
// $XDG_CONFIG_HOME and says what is damaged in it.
TEST(SettingsFile, TheProgramReadsItsProfileUnderTheConfigFolder) {
  QProcess bad;
  bad.start(QStringLiteral(EARSIGHT_BINARY), {QStringLiteral("--profile"), QStringLiteral("../street")});
  ASSERT_TRUE(bad.waitForFinished(60000));
  EXPECT_EQ(bad.exitCode(), 2);
  // The complete stderr is compared, so the reason and the hint are all that may be printed.
  EXPECT_EQ(bad.readAllStandardError().toStdString(),
            "earsight: a profile's name is letters, digits, '-' and '_', not '../street'\nTry 'earsight --help'.\n");

  QTemporaryDir dir;
  // The program is expected to look in earsight/profiles below the configuration folder; the
  // folders are made here because Write needs them.
  QDir().mkpath(dir.filePath(QStringLiteral("config/earsight/profiles")));
  const QString path = dir.filePath(QStringLiteral("config/earsight/profiles/default.conf"));
  Write(path, "[output]\nvolume=loud\n");
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
  // HOME points to the temporary folder as well, so paths taken from it do not lead to the files
  // of whoever runs the test.
  env.insert(QStringLiteral("HOME"), dir.path());
  run.setProcessEnvironment(env);
  // With zero ticks the run is expected to end by itself, and its sound and snapshots are directed
  // into the temporary folder.
  run.start(QStringLiteral(EARSIGHT_BINARY),
            {QStringLiteral("run"), QStringLiteral("--source"), QStringLiteral("fallback"), QStringLiteral("--ticks"),
             QStringLiteral("0"), QStringLiteral("--audio-out"), dir.filePath(QStringLiteral("out.wav")),
             QStringLiteral("--snapshot-dir"), dir.path()});
  ASSERT_TRUE(run.waitForFinished(120000));
  // Looks for the one line within stderr rather than comparing all of it, so other messages do not
  // fail the test.
  EXPECT_TRUE(run.readAllStandardError().contains(
      QStringLiteral("earsight: settings %1: output/volume is 'loud', not a whole number from 0 to 4294967295; "
                     "4294967295 is used\n")
          .arg(path)
          .toUtf8()));
}

}  // namespace
}  // namespace earsight
