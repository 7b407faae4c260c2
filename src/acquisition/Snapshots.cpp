/*
 * Builds snapshot names from a locale's date and time, and prepares the folder that receives them.
 * The time is formatted without its zone, its separators become dots, and the joined text is then
 * cleaned for use as a file name. Prepare makes the folder before it supplies a missing fallback
 * frame.
 */
#include "Snapshots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QRegularExpression>
#include <cerrno>
#include <sys/stat.h>

#include "platform/ProgramFolders.h"

namespace earsight {

QString SnapshotTimeText(QString time) {
  // "9:05:07" has its first colon at index 1, so indices 1 and 4 change, giving "9.05.07";
  // "17:33:19" changes at 2 and 5.
  const bool oneDigitHour = time.size() > 1 && time[1] == QLatin1Char(':');
  const int first = oneDigitHour ? 1 : 2;
  const int second = oneDigitHour ? 4 : 5;
  if (time.size() > first) time[first] = QLatin1Char('.');
  if (time.size() > second) time[second] = QLatin1Char('.');
  return time;
}

namespace {

// The locale's long time format without its time-zone fields.
QString LongTimeFormatWithoutZone(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?\\s*"));
  format.replace(zone, QStringLiteral(" "));
  return format.trimmed();
}

// A short date such as 5/8/2007 would otherwise be read as nested folders; it becomes 5.8.2007.
QString SafeFileName(QString name) {
  for (QChar& c : name) {
    if (c == QLatin1Char('/') || c == QChar(0) || c == QLatin1Char('\\')) c = QLatin1Char('.');
  }
  return name;
}

// Makes the folder and its missing parents, one at a time, so that the reason
// for a failure is the one of the step that failed. What is wrong with it, or "".
QString MakeFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
  // Stops at each "/" and at the end: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the
  // root's own slash.
  for (qsizetype end = 1; end <= native.size(); ++end) {
    if (end < native.size() && native[end] != '/') continue;
    // EEXIST is also given for a plain file, so the last part still needs the isDir check below.
    if (::mkdir(native.left(end).constData(), 0777) != 0 && errno != EEXIST)
      return QStringLiteral("cannot be made: %1").arg(qt_error_string(errno));
  }
  return QFileInfo(path).isDir() ? QString() : QStringLiteral("is not a folder");
}

}  // namespace

QString SnapshotName(const QLocale& locale, const QDateTime& when) {
  const QString time = SnapshotTimeText(locale.toString(when.time(), LongTimeFormatWithoutZone(locale)));
  const QString date = locale.toString(when.date(), QLocale::ShortFormat);
  return SafeFileName(date + QLatin1String(" - ") + time);
}

SnapshotFolder::SnapshotFolder(QString path) : path_(std::move(path)) {
  if (!path_.endsWith(QLatin1Char('/'))) path_ += QLatin1Char('/');
}

QString SnapshotFolder::DefaultPath() {
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty()) pictures = QDir::homePath();
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return FirstWritableFolder({pictures + QLatin1String("/earsight/"), dataHome + QLatin1String("/earsight/")});
}

QString SnapshotFolder::Prepare() {
  if (prepared_ && QFile::exists(FallbackFramePath())) return {};
  const QString problem = MakeFolder(path_);
  if (!problem.isEmpty()) return QStringLiteral("the snapshot folder \"%1\" %2").arg(path_, problem);
  if (!QFile::exists(FallbackFramePath())) {
    const QString bundled = QStringLiteral(":/earsight/") + QLatin1String(kFallbackFrameName);
    if (QFile::copy(bundled, FallbackFramePath())) {
      // Files copied out of Qt resources are read-only, so the owner is given write permission.
      QFile::setPermissions(FallbackFramePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                     QFile::ReadOther);
    }
  }
  prepared_ = true;
  return {};
}

}  // namespace earsight
