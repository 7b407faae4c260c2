/*
 * Checks how the program picks its folders, on directory trees built in temporary folders.
 * BundledDataFolder maps the program's own folder to the read-only data beside it, or to the
 * source assets when no such folder exists. FirstWritableFolder goes through candidates in order
 * of preference and only answers which to use; making the folder is left to the caller.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <unistd.h>

#include "platform/ProgramFolders.h"

namespace earsight {
namespace {

const QString kSourceAssets = QStringLiteral(EARSIGHT_SOURCE_DIR "/assets");

// Makes an empty file. A failed ASSERT leaves only this helper, not the test that called it,
// though the test is still marked as failed.
void MakeFile(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(BundledDataFolder, IsShareEarsightBesideAnInstalledProgramElseTheSourceAssets) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir dir(root.path());
  for (const char* folder : {"usr/bin", "usr/share/earsight", "opt/earsight/bin", "build/src/app", "odd/bin", "odd/share"})
    ASSERT_TRUE(dir.mkpath(QLatin1String(folder))) << folder;
  MakeFile(dir.filePath(QStringLiteral("odd/share/earsight")));
  const struct {
    const char* program;
    QString data;
  } cases[] = {
      {"usr/bin", dir.filePath(QStringLiteral("usr/share/earsight"))},
      {"usr/bin/", dir.filePath(QStringLiteral("usr/share/earsight"))},
      // A prefix that was installed without its data is not an installed layout.
      {"opt/earsight/bin", kSourceAssets},
      {"build/src/app", kSourceAssets},
      // A file of that name is not the data folder.
      {"odd/bin", kSourceAssets},
  };
  for (const auto& c : cases) {
    // The program folder may end in a slash: "usr/bin" and "usr/bin/" must both lead to
    // usr/share/earsight, spelt the same.
    EXPECT_EQ(BundledDataFolder(dir.filePath(QLatin1String(c.program))), c.data) << c.program;
  }
}

TEST(BundledDataFolder, OfATestProgramInTheBuildTreeHoldsTheBundledFiles) {
  const QString folder = BundledDataFolder();
  EXPECT_EQ(folder, kSourceAssets);
  for (const char* name : {"Tramvai.mp3", "08.05.2007 - 17.33.19.bmp", "demo-tram.avi"})
    EXPECT_TRUE(QFileInfo(QDir(folder), QLatin1String(name)).isFile()) << name;
}

TEST(FirstWritableFolder, TakesTheFirstFolderThatIsOrCanBeMade) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir dir(root.path());
  const QString existing = dir.filePath(QStringLiteral("existing/"));
  const QString deep = dir.filePath(QStringLiteral("a/b/c/"));
  const QString file = dir.filePath(QStringLiteral("file"));
  // Nothing can be created below a plain file, so this path and the next are unusable at any
  // depth.
  const QString underFile = file + QStringLiteral("/earsight/");
  const QString underUnder = file + QStringLiteral("/x/y/");
  ASSERT_TRUE(dir.mkpath(QStringLiteral("existing")));
  MakeFile(file);
  const struct {
    QStringList candidates;
    QString chosen;
  } cases[] = {
      {{existing, deep}, existing},
      {{deep, existing}, deep},
      {{underFile, deep}, deep},
      {{underUnder, QString(), existing}, existing},
      {{file, existing}, existing},
      {{underFile, underUnder}, underFile},
      {{}, QString()},
  };
  for (const auto& c : cases) {
    // The choice comes back exactly as given, trailing slash included. Empty candidates are
    // skipped, and a plain file does not count as a folder. When no candidate is usable the first
    // one is returned, so an empty result is seen here only for an empty list.
    EXPECT_EQ(FirstWritableFolder(c.candidates), c.chosen) << c.candidates.join(QLatin1Char(' ')).toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(deep)) << "choosing makes nothing";
}

TEST(FirstWritableFolder, PassesOverAReadOnlyFolder) {
  // Permission bits do not hold root back, so the folder below would count as writable.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes in read-only folders";
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir dir(root.path());
  ASSERT_TRUE(dir.mkpath(QStringLiteral("locked")));
  // Without the write bit nothing can be created inside, while the execute bit still lets paths
  // below it be looked up.
  ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("locked")), QFile::ReadOwner | QFile::ExeOwner));
  const QString fallback = dir.filePath(QStringLiteral("data/earsight/"));
  EXPECT_EQ(FirstWritableFolder({dir.filePath(QStringLiteral("locked/earsight/")), fallback}), fallback);
  // The folder exists this time, but existing is not enough: it must also be writable.
  EXPECT_EQ(FirstWritableFolder({dir.filePath(QStringLiteral("locked")), fallback}), fallback);
}

}  // namespace
}  // namespace earsight
