/*
 * Checks how snapshots are named and how their folder is chosen and prepared. A name joins the
 * locale's date and time, with separators that a file name cannot hold turned into dots. The
 * folder tests work in temporary directories, and the one on the default path also redirects HOME,
 * so none of them touches the user's own pictures.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "acquisition/Snapshots.h"

namespace earsight {
namespace {

TEST(SnapshotTimeText, SeparatorsBecomeDotsWhereverTheHourEnds) {
  // The separators sit at positions 1 and 4 in "9:05:07" but at 2 and 5 in "17:33:19", so
  // replacing at fixed positions would fail one of them.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"17:33:19", "17.33.19"}, {"9:05:07", "9.05.07"},     {"09:05:07", "09.05.07"},
      {"9:05:07 AM", "9.05.07 AM"}, {"12:00:00 PM", "12.00.00 PM"}, {"", ""}, {"7", "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SnapshotTimeText(QString::fromLatin1(c.in)).toStdString(), c.out) << c.in;
  }
}

TEST(SnapshotName, FollowsTheLocaleAndStandsInAFileName) {
  const QDateTime evening(QDate(2007, 5, 8), QTime(17, 33, 19));
  const QDateTime morning(QDate(2026, 12, 17), QTime(9, 5, 7));
  // QLocale brings its own tables, so the machine need not have these locales installed.
  const struct {
    const char* locale;
    QDateTime when;
    const char* name;
  } cases[] = {
      {"ru_RU", evening, "08.05.2007 - 17.33.19"},
      {"ru_RU", morning, "17.12.2026 - 09.05.07"},
      {"de_DE", evening, "08.05.07 - 17.33.19"},
      // "/" in the short date cannot stand in a file name.
      {"en_US", evening, "5.8.07 - 5.33.19 PM"},
      {"en_US", morning, "12.17.26 - 9.05.07 AM"},
      {"en_GB", morning, "17.12.2026 - 09.05.07"},
  };
  for (const auto& c : cases) {
    const QString name = SnapshotName(QLocale(QString::fromLatin1(c.locale)), c.when);
    EXPECT_EQ(name.toStdString(), c.name) << c.locale;
    EXPECT_FALSE(name.contains(QLatin1Char('/')));
  }
}

TEST(SnapshotFolder, CreatesTheFolderAndPutsTheBundledFrameThere) {
  QTemporaryDir root;
  // Neither "a" nor "a/b" exists yet, so Prepare has to make the parent folder as well.
  SnapshotFolder folder(root.filePath(QStringLiteral("a/b")));
  EXPECT_TRUE(folder.Path().endsWith(QLatin1Char('/')));
  folder.Prepare();
  EXPECT_TRUE(QDir(folder.Path()).exists());
  QFile bundled(folder.FallbackFramePath());
  ASSERT_TRUE(bundled.open(QIODevice::ReadOnly));
  // A BMP file begins with the letters BM, which shows that a real picture was put there and not
  // an empty file.
  EXPECT_EQ(bundled.read(2), QByteArray("BM"));
}

TEST(SnapshotFolder, KeepsAFallbackFrameTheUserPutThere) {
  QTemporaryDir root;
  SnapshotFolder folder(root.path());
  QFile own(folder.FallbackFramePath());
  ASSERT_TRUE(own.open(QIODevice::WriteOnly));
  own.write("mine");
  own.close();
  folder.Prepare();
  ASSERT_TRUE(own.open(QIODevice::ReadOnly));
  EXPECT_EQ(own.readAll(), QByteArray("mine"));
}

// HOME set to a folder of the test's own while it lives. Under the tests'
// QStandardPaths test mode the pictures folder is HOME/Pictures (no user-dirs
// file) and the data folder HOME/.qttest/share.
class TemporaryHome {
 public:
  // The members are set before the body runs, so old_ holds the former HOME by the time it is
  // replaced. The destructor puts it back before home_ removes its folder.
  TemporaryHome() : old_(qgetenv("HOME")) { qputenv("HOME", QFile::encodeName(home_.path())); }
  ~TemporaryHome() { qputenv("HOME", old_); }
  QString FilePath(const char* name) const { return home_.filePath(QLatin1String(name)); }

 private:
  QTemporaryDir home_;
  QByteArray old_;
};

TEST(SnapshotFolder, DefaultsToThePicturesFolderElseTheDataFolder) {
  const TemporaryHome home;
  EXPECT_EQ(SnapshotFolder::DefaultPath(), home.FilePath("Pictures/earsight/")) << "made when first used";
  ASSERT_TRUE(QDir().mkpath(home.FilePath("Pictures/earsight")));
  EXPECT_EQ(SnapshotFolder::DefaultPath(), home.FilePath("Pictures/earsight/"));

  // A pictures folder that cannot hold the snapshots: the data folder takes them.
  ASSERT_TRUE(QDir(home.FilePath("Pictures")).removeRecursively());
  // A plain file named Pictures stops a folder from being made below it, which forces the second
  // choice.
  QFile blocker(home.FilePath("Pictures"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_EQ(SnapshotFolder::DefaultPath(), home.FilePath(".qttest/share/earsight/"));
  SnapshotFolder folder(SnapshotFolder::DefaultPath());
  EXPECT_EQ(folder.Prepare(), QString());
  EXPECT_TRUE(QFileInfo(folder.FallbackFramePath()).isFile());
}

}  // namespace
}  // namespace earsight
