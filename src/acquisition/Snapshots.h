#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace earsight {

inline constexpr char kFallbackFrameName[] = "08.05.2007 - 17.33.19.bmp";

// The time text of a snapshot name: its two separators become "." (the second and
// fifth characters when the hour has one digit, else the third and sixth).
QString SnapshotTimeText(QString longTime);

// "<short date> - <time with dots>", from the locale's short date and long time
// (without a time zone). Characters that cannot stand in a file name become ".".
QString SnapshotName(const QLocale& locale, const QDateTime& when);

// The folder that holds the fallback frame and receives snapshots, as a path
// ending with "/". Created on first use; a missing fallback frame is replaced by
// the bundled one.
class SnapshotFolder {
 public:
  explicit SnapshotFolder(QString path);

  // The default: an "earsight" folder in the user's pictures folder, or in the
  // user's data folder (~/.local/share) when the pictures folder cannot be
  // written or made.
  static QString DefaultPath();

  const QString& Path() const { return path_; }
  QString FallbackFramePath() const { return path_ + QLatin1String(kFallbackFrameName); }
  // Creates the folder and puts the bundled fallback frame there if it is missing.
  // Returns why the folder cannot hold files (it is a file, or cannot be made,
  // with the system's reason), or an empty string. A failed copy of the bundled
  // frame is left for the read that follows to report.
  QString Prepare();

 private:
  QString path_;
  bool prepared_ = false;
};

}  // namespace earsight
