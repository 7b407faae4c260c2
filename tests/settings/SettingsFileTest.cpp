/*
 * Exercises SettingsFile on real files in temporary folders: what Save writes, what Load makes of
 * good, damaged or missing text, and what Update leaves alone. Most tests get a handle from
 * Profile, put text on the disk with Write or Save, and compare the result and warnings of Load,
 * or the raw bytes from Contents, with exact expectations. A profile without a volume of its own
 * takes the one in QSettings, so the tests that load in this process set up a TemporarySettings
 * first. The last test instead runs the built program and reads its exit code and standard error.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <thread>

#include "settings/SettingsFile.h"
#include "support/SmallDisk.h"
#include "support/TemporarySettings.h"

namespace earsight {
namespace {

// The name must be one that ForProfile accepts; a refusal is reported here with the reason it
// gave. The folder need not exist yet.
SettingsFile Profile(const QString& name, const QString& folder) {
  QString problem;
  std::optional<SettingsFile> file = SettingsFile::ForProfile(name, &problem, folder);
  EXPECT_TRUE(file.has_value()) << problem.toStdString();
  return *file;
}

// Opening with WriteOnly empties the file first, so nothing of an earlier case stays behind. The
// file is closed on return, so the bytes are there for the next Load. The folder must exist
// already.
void Write(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(text);
}

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with text that is not empty.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts from the defaults, so a case names just the fields in which it differs from them.
Settings With(const std::function<void(Settings&)>& change) {
  Settings settings;
  change(settings);
  return settings;
}

// The cases are saved one over another in the same file, so a value left from an earlier case
// shows up as a difference. The last case, for one, has no lesson records and follows one that has
// three: if Save kept the old records, Load would bring them back.
TEST(SettingsFile, EveryFieldComesBackAsSaved) {
  testing::TemporarySettings oldSettings;
  QTemporaryDir dir;
  // The rows fill Settings by position, so a field put in the middle of the struct shifts all that
  // follow it. They touch the ends of the ranges (time steps 1 and 3600000, rates -1 and 1, speech
  // volumes 0 and 1) and use texts with what an INI file treats specially: quotes, backslashes,
  // '#', ';', line breaks, and spaces at the ends.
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
      With([](Settings& s) {
        s.course.lesson = 3;
        // The three records differ in their flag and in the last text, which is empty twice and
        // filled once, so a record must survive both with and without it.
        s.course.lessons[0] = {40, 38, 2, true, 900, QStringLiteral("2026-12-17"), QString()};
        s.course.lessons[1] = {25, 20, 0, true, 600, QStringLiteral("2026-12-18"), QString()};
        s.course.lessons[2] = {7, 4, 0, false, 120, QStringLiteral("2026-12-18"), QStringLiteral("1101001")};
      }),
      With([](Settings& s) { s.course.lesson = 7; }),
  };
  const SettingsFile file = Profile(QStringLiteral("round-trip"), dir.path());
  for (const Settings& settings : cases) {
    QString error;
    ASSERT_TRUE(file.Save(settings, &error)) << error.toStdString();
    QStringList warnings;
    EXPECT_EQ(file.Load(&warnings), settings) << Contents(file.Path()).toStdString();
    // Equal values are not enough: a default that was written badly would be replaced by the same
    // default and compare equal, and just the warning would tell.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
  }
}

TEST(SettingsFile, NoFileGivesTheDefaultsAndMakesNone) {
  testing::TemporarySettings oldSettings;
  QTemporaryDir dir;
  // Neither "not" nor "yet" exists, so loading has to cope with a missing folder as well as a
  // missing file.
  const SettingsFile file = Profile(QStringLiteral("default"), dir.filePath(QStringLiteral("not/yet")));
  QStringList warnings;
  const Settings settings = file.Load(&warnings);
  EXPECT_EQ(settings, Settings{});
  // The defaults are spelled out because the comparison with Settings{} holds whatever they are. A
  // new default must be changed here and in the warnings expected below, which quote it.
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
  // Warnings are compared word for word, so this prefix and the wording after it are part of what
  // Load promises.
  const QString at = QStringLiteral("settings ") + file.Path() + QStringLiteral(": ");
  const struct {
    const char* name;
    // A byte array rather than a C string, because the binary noise holds zero bytes: its length,
    // 10, is given so that the text does not end at the first of them.
    QByteArray text;
    // One bad value costs just itself, but the course stands or falls as a whole: with lesson2
    // damaged, lesson=2 and the good lesson1 record are dropped too, while mode=1 from the other
    // section is kept.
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
      {"a lesson's record that is no record: the course afresh, the rest kept",
       "[analysis]\nmode=1\n[course]\nlesson=2\nlesson1=attempts:20 right:18 level:2 passed:yes\nlesson2=attempts:5 right:9\n",
       With([](Settings& s) { s.mode = 1; }),
       at + "the course's progress is damaged (course/lesson2 is 'attempts:5 right:9'); the course starts afresh"},
      {"a lesson beyond the course", "[course]\nlesson=8\n", Settings{},
       at + "the course's progress is damaged (course/lesson is '8'); the course starts afresh"},
      {"an unknown field", "[course]\nlesson1=attempts:1 grade:A\n", Settings{},
       at + "the course's progress is damaged (course/lesson1 is 'attempts:1 grade:A'); the course starts afresh"},
      {"unknown keys and comments are no damage", "# mine\n; also mine\n[future]\nkey=1\n[analysis]\nmode = 0 \n",
       With([](Settings& s) { s.mode = 0; }), QString()},
  };
  // One handle serves all the cases, so Load must read the file anew at each call and keep nothing
  // from the last.
  for (const auto& c : cases) {
    Write(file.Path(), c.text);
    QStringList warnings;
    EXPECT_EQ(file.Load(&warnings), c.expected) << c.name;
    // The whole list is compared, so a second warning fails the case just as a missing one does.
    EXPECT_EQ(warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning})
        << c.name << ": " << warnings.join(QLatin1Char('\n')).toStdString();
  }
}

// The name becomes a file name, so nothing that could lead out of the folder ("..", "a/b",
// "/etc/x") is taken. '-' and '_' may stand inside but not first, which also keeps an option such
// as "--help" from passing as a name. Letters are the ASCII ones: "улица" is refused.
TEST(SettingsFile, AProfileNameMustBeAFileName) {
  const struct {
    const char* name;
    bool taken;
  } cases[] = {
      {"default", true}, {"street", true},  {"in-doors_2", true}, {"", false},       {"..", false},
      {"../x", false},   {"a/b", false},    {"/etc/x", false},    {"x.conf", false}, {"with space", false},
      {"улица", false},  {"-", false},      {"tab\t", false},    {"--help", false}, {"-x", false},
      {"2nd", true},     {"_x", false},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    const QString name = QString::fromUtf8(c.name);
    QString problem;
    EXPECT_EQ(SettingsFile::ForProfile(name, &problem, dir.path()).has_value(), c.taken) << c.name;
    // NameProblem answers the same question without making a handle; the two must agree on each
    // name.
    EXPECT_EQ(SettingsFile::NameProblem(name).isEmpty(), c.taken) << c.name;
    if (!c.taken) {
      EXPECT_EQ(problem, QStringLiteral("a profile's name is letters, digits, '-' and '_', beginning with a letter or "
                                        "digit, not '%1'")
                             .arg(name));
    }
  }
}

// The volume the windows kept before there were profiles is the volume of a
// profile that has none of its own; the old setting stays for an older program.
TEST(SettingsFile, TheOldVolumeSettingIsTakenOver) {
  // Must come before the QSettings write below, so that the old volume goes into the test's
  // private settings.
  testing::TemporarySettings oldSettings;
  // Two 16-bit volumes in one word, 1234 in the low half and 5678 in the high: 5678 * 65536 + 1234
  // = 372114642.
  QSettings().setValue(QStringLiteral("output/volume"), 1234u | (5678u << 16));
  QTemporaryDir dir;
  const SettingsFile file = Profile(QStringLiteral("default"), dir.path());
  EXPECT_EQ(file.Load(nullptr).cueVolume, 1234u | (5678u << 16));
  Settings settings = file.Load(nullptr);
  settings.mode = 1;
  ASSERT_TRUE(file.Save(settings, nullptr));
  // Saving another field must not lose the volume taken over. The check holds whether Save wrote
  // it into the profile or left it to the old setting.
  EXPECT_EQ(file.Load(nullptr).cueVolume, 1234u | (5678u << 16));
  settings.cueVolume = 42;
  ASSERT_TRUE(file.Save(settings, nullptr));
  EXPECT_EQ(file.Load(nullptr).cueVolume, 42u) << "the profile's own volume wins";
  EXPECT_EQ(QSettings().value(QStringLiteral("output/volume")).toUInt(), 1234u | (5678u << 16));
}

// A change writes the values that changed, each in its line; every other
// line (a comment, an odd spacing, a damaged value, an unknown key) stays as
// the user left it; no change, no write at all.
TEST(SettingsFile, AChangeWritesOnlyWhatChanged) {
  testing::TemporarySettings oldSettings;
  QTemporaryDir dir;
  const SettingsFile file = Profile(QStringLiteral("kept"), dir.path());
  // Each oddity here has to outlive changes made elsewhere: the comments, the spaces around '=',
  // the quotation that never ends, the unknown section. The volume is 60000 in the high half and
  // 30000 in the low: 60000 * 65536 + 30000 = 3932190000.
  const QByteArray text =
      "# mine\n[output]\nvolume = 3932190000\n\n[capture]\nsource=\"broken\n; a note\ncamera=USB\n[other]\nx=1\n";
  Write(file.Path(), text);
  const QDateTime written = QFileInfo(file.Path()).lastModified();
  const Settings loaded = file.Load(nullptr);
  EXPECT_EQ(loaded.cueVolume, 3932190000u);
  // A change that changes nothing counts as success. The same bytes could have been written again,
  // so the modification time is compared as well.
  ASSERT_TRUE(file.Update([](Settings&) {}, nullptr));
  EXPECT_EQ(Contents(file.Path()), text);
  EXPECT_EQ(QFileInfo(file.Path()).lastModified(), written) << "written with nothing changed";
  // The rows run in order on one file, and each expected text holds the changes before it. The
  // first adds a missing section at the end after a blank line; the second turns "volume =
  // 3932190000" into "volume=7", losing the spaces in that line alone; the last puts a new key at
  // the end of a section that exists.
  const struct {
    std::function<void(Settings&)> change;
    QByteArray expected;
  } rows[] = {
      {[](Settings& s) { s.timeStepMs = 75; }, "# mine\n[output]\nvolume = 3932190000\n\n[capture]\nsource=\"broken\n; a note\n"
                                               "camera=USB\n[other]\nx=1\n\n[analysis]\ntime_step_ms=75\n"},
      {[](Settings& s) { s.cueVolume = 7; }, "# mine\n[output]\nvolume=7\n\n[capture]\nsource=\"broken\n; a note\n"
                                             "camera=USB\n[other]\nx=1\n\n[analysis]\ntime_step_ms=75\n"},
      {[](Settings& s) { s.camera = QStringLiteral("1"); },
       "# mine\n[output]\nvolume=7\n\n[capture]\nsource=\"broken\n; a note\ncamera=1\n[other]\nx=1\n\n[analysis]\n"
       "time_step_ms=75\n"},
      {[](Settings& s) { s.mode = 2; }, "# mine\n[output]\nvolume=7\n\n[capture]\nsource=\"broken\n; a note\ncamera=1\n"
                                        "[other]\nx=1\n\n[analysis]\ntime_step_ms=75\nmode=2\n"},
  };
  for (const auto& row : rows) {
    QString error;
    ASSERT_TRUE(file.Update(row.change, &error)) << error.toStdString();
    EXPECT_EQ(Contents(file.Path()).toStdString(), row.expected.toStdString());
  }
  QStringList warnings;
  const Settings now = file.Load(&warnings);
  EXPECT_EQ(now.source, QStringLiteral("camera")) << "the damaged value still reads as the default";
  // The one warning is for the broken source line, which four updates have left in place.
  EXPECT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
}

// What a profile's name stands for may be no file of ours: a link is followed
// to the file it names, which is updated in place; a link to nothing, to a
// device or a FIFO, a FIFO itself or a file too large for a profile is read as
// the defaults (at once, never waiting) and never written.
TEST(SettingsFile, OnlyRegularFilesAreReadAndWritten) {
  testing::TemporarySettings oldSettings;
  QTemporaryDir dir;
  const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.conf"));
  Write(elsewhere, "[analysis]\nmode=1\n");
  const QString fifo = dir.filePath(QStringLiteral("fifo"));
  // Nobody ever opens this FIFO for writing, so a plain blocking open for reading would hang the
  // test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString big = dir.filePath(QStringLiteral("big.conf"));
  // The good setting stands in front so that reading even the start of the file would show: mode
  // would be 2 and not the default 3.
  Write(big, QByteArray("[analysis]\nmode=2\n") + QByteArray(70 * 1024, '#'));
  const struct {
    const char* name;
    QString linkTo;  // empty: the profile is the thing itself
    QString thing;   // made at the profile's place when there is no link
    bool writable;
  } rows[] = {
      {"linked", elsewhere, {}, true},
      {"nowhere", dir.filePath(QStringLiteral("missing.conf")), {}, false},
      {"device", QStringLiteral("/dev/null"), {}, false},
      {"tofifo", fifo, {}, false},
      {"fifo", {}, QStringLiteral("fifo"), false},
      {"big", big, {}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const SettingsFile file = Profile(QLatin1String(row.name), dir.filePath(QStringLiteral("profiles")));
    // A link or a FIFO can be made only in a folder that exists.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file.Path()).path()));
    if (!row.linkTo.isEmpty()) ASSERT_TRUE(QFile::link(row.linkTo, file.Path()));
    else ASSERT_EQ(::mkfifo(QFile::encodeName(file.Path()).constData(), 0600), 0);
    QStringList warnings;
    // Loaded before the update, so that it shows the file as it was found.
    const Settings read = file.Load(&warnings);
    QString error;
    const bool written = file.Update([](Settings& s) { s.timeStepMs = 50; }, &error);
    EXPECT_EQ(written, row.writable) << error.toStdString();
    if (row.writable) {
      EXPECT_TRUE(QFileInfo(file.Path()).isSymLink()) << "the link stays a link";
      EXPECT_EQ(read.mode, 1);
      // The new key has gone into the file the link names, and the line that was there is kept.
      EXPECT_EQ(Contents(elsewhere), "[analysis]\nmode=1\ntime_step_ms=50\n");
    } else {
      EXPECT_EQ(read, Settings{});
      EXPECT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
      EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write the settings "))) << error.toStdString();
      // Writing a new file and renaming it over the profile would put a regular file in the place
      // of the link or FIFO; this catches it.
      EXPECT_TRUE(QFileInfo(file.Path()).isSymLink() || !QFileInfo(file.Path()).isFile()) << "replaced by a file";
    }
  }
  // The 18 bytes are the section line, 11 with its line break, and "mode=2" with its own, 7.
  EXPECT_EQ(Contents(big).size(), 70 * 1024 + 18) << "the large file is untouched";
  EXPECT_FALSE(QFileInfo(fifo).isFile());
}

// Two programs changing one profile at once each keep the other's change.
TEST(SettingsFile, ChangesFromTwoWritersAtOnceAreAllKept) {
  testing::TemporarySettings oldSettings;
  QTemporaryDir dir;
  const SettingsFile file = Profile(QStringLiteral("shared"), dir.path());
  // Both counters start from known values. The time step begins at 1, as 0 is out of range. The
  // volume is set to 0 because its default is the largest 32-bit number: the first increment would
  // wrap it to 0 and 40 of them would end at 39.
  ASSERT_TRUE(file.Save(With([](Settings& s) {
    s.timeStepMs = 1;
    s.cueVolume = 0;
  }), nullptr));
  constexpr int kChanges = 40;
  // Each Update has to read, change and write as one step against the other writer. If one thread
  // read the file before the other's write and wrote after it, the other's increment would be
  // gone.
  const auto writer = [&](bool volume) {
    for (int i = 0; i < kChanges; ++i)
      EXPECT_TRUE(file.Update([volume](Settings& s) {
        if (volume) ++s.cueVolume;
        else s.timeStepMs += 1;
      }, nullptr));
  };
  std::thread first(writer, true), second(writer, false);
  first.join();
  second.join();
  const Settings now = file.Load(nullptr);
  // One lost change is enough to fail: the counts must be exactly 40 here and 1 + 40 = 41 below.
  EXPECT_EQ(now.cueVolume, static_cast<uint32_t>(kChanges));
  EXPECT_EQ(now.timeStepMs, 1 + kChanges);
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
  // Both are saved before either is loaded; if they shared a file, the second save would show in
  // the first profile.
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
  // ChangeProfile and LoadProfile are given no folder, so they must find the one checked above by
  // themselves.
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
  // This save must come before the filler, while there is still room for it.
  ASSERT_TRUE(file.Save(first, nullptr));
  const QByteArray before = Contents(file.Path());
  disk.Leave(QStringLiteral("filler"), QByteArray(128 * 1024, 'x'));  // fills it: what fits is written
  Settings second = first;
  // The new text needs at least 8000 bytes, room that the filler has taken.
  second.source = QString(8000, QLatin1Char('v'));
  QString error;
  EXPECT_FALSE(file.Save(second, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write the settings ") + file.Path() + QStringLiteral(": ")))
      << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("No space left on device"))) << error.toStdString();
  EXPECT_EQ(Contents(file.Path()), before);
  EXPECT_EQ(file.Load(nullptr), first);
  // A half-written temporary file left by the failed save would be a third entry.
  EXPECT_EQ(disk.Entries(), (QStringList{QStringLiteral("default.conf"), QStringLiteral("filler")}));
}

// The program itself: a bad name is bad usage; the run finds its profile under
// $XDG_CONFIG_HOME and says what is damaged in it.
TEST(SettingsFile, TheProgramReadsItsProfileUnderTheConfigFolder) {
  QProcess bad;
  // A name that would lead out of the profiles folder; the program must refuse it with the
  // sentence NameProblem gives, its own name in front and the hint about --help after it.
  bad.start(QStringLiteral(EARSIGHT_BINARY), {QStringLiteral("--profile"), QStringLiteral("../street")});
  ASSERT_TRUE(bad.waitForFinished(60000));
  EXPECT_EQ(bad.exitCode(), 2);
  EXPECT_EQ(bad.readAllStandardError().toStdString(),
            "earsight: a profile's name is letters, digits, '-' and '_', beginning with a letter or digit, not "
            "'../street'\nTry 'earsight --help'.\n");

  QTemporaryDir dir;
  // Write makes no folders, so the whole path is made first.
  QDir().mkpath(dir.filePath(QStringLiteral("config/earsight/profiles")));
  const QString path = dir.filePath(QStringLiteral("config/earsight/profiles/default.conf"));
  Write(path, "[output]\nvolume=loud\n");
  QProcess run;
  // The rest of the environment is passed on as it is; these two variables are replaced so that
  // the program looks for its settings in the temporary folder and not in the user's home.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("HOME"), dir.path());
  run.setProcessEnvironment(env);
  // No --profile is given, so the program must take the one named default.
  run.start(QStringLiteral(EARSIGHT_BINARY),
            {QStringLiteral("run"), QStringLiteral("--source"), QStringLiteral("fallback"), QStringLiteral("--ticks"),
             QStringLiteral("0"), QStringLiteral("--audio-out"), dir.filePath(QStringLiteral("out.wav")),
             QStringLiteral("--snapshot-dir"), dir.path()});
  ASSERT_TRUE(run.waitForFinished(120000));
  // Looks for the warning anywhere in the output, so other lines there do no harm.
  EXPECT_TRUE(run.readAllStandardError().contains(
      QStringLiteral("earsight: settings %1: output/volume is 'loud', not a whole number from 0 to 4294967295; "
                     "4294967295 is used\n")
          .arg(path)
          .toUtf8()));
}

}  // namespace
}  // namespace earsight
