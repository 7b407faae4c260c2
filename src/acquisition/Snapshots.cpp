#include "Snapshots.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QRegularExpression>

namespace earsight {

QString SnapshotTimeText(QString time) {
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

QString SafeFileName(QString name) {
  for (QChar& c : name) {
    if (c == QLatin1Char('/') || c == QChar(0) || c == QLatin1Char('\\')) c = QLatin1Char('.');
  }
  return name;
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
  return pictures + QLatin1String("/earsight/");
}

void SnapshotFolder::Prepare() {
  if (prepared_ && QFile::exists(FallbackFramePath())) return;
  QDir().mkpath(path_);
  if (!QFile::exists(FallbackFramePath())) {
    const QString bundled = QStringLiteral(":/earsight/") + QLatin1String(kFallbackFrameName);
    if (QFile::copy(bundled, FallbackFramePath())) {
      QFile::setPermissions(FallbackFramePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                     QFile::ReadOther);
    }
  }
  prepared_ = true;
}

}  // namespace earsight
