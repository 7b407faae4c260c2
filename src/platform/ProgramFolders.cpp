/*
 * Picks folders by examining the file system, without creating anything. The data folder is looked
 * for relative to the executable; a writable folder is the first candidate that passes
 * CanHoldFiles.
 */
#include "ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace earsight {

QString BundledDataFolder(const QString& programFolder) {
  const QString installed = QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral(EARSIGHT_DATA_FROM_PROGRAM)));
  if (QFileInfo(installed).isDir()) return installed;
  return QStringLiteral(EARSIGHT_SOURCE_ASSETS);
}

QString BundledDataFolder() { return BundledDataFolder(QCoreApplication::applicationDirPath()); }

namespace {

bool CanHoldFiles(const QString& folder) {
  QFileInfo at(QDir::cleanPath(folder));
  // Climbs to the nearest existing ancestor: for /home/u/a/b with only /home/u present, /home/u is
  // tested. A root is its own parent, which ends the climb.
  while (!at.exists()) {
    const QFileInfo parent(at.absolutePath());
    if (parent.absoluteFilePath() == at.absoluteFilePath()) return false;
    at = parent;
  }
  return at.isDir() && at.isWritable();
}

}  // namespace

QString FirstWritableFolder(const QStringList& candidates) {
  for (const QString& folder : candidates) {
    if (!folder.isEmpty() && CanHoldFiles(folder)) return folder;
  }
  // value(0) gives an empty string for an empty list, where indexing would be invalid.
  return candidates.value(0);
}

}  // namespace earsight
