/*
 * Writes a lesson's record as one line of name:value fields and reads it back. The parser takes
 * the fields in any order and leaves a missing one at its default, but one unknown name or bad
 * value rejects the whole line.
 */
#include "CourseRecord.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

namespace earsight {

namespace {

constexpr int kMostAnswers = 1000000000;
constexpr int kLongestRecent = 100;

std::optional<int64_t> Count(const QString& text, int64_t most) {
  bool ok = false;
  // A failed conversion also returns 0, so ok is what tells a bad text from a real 0.
  const qlonglong value = text.toLongLong(&ok);
  if (!ok || value < 0 || value > most) return std::nullopt;
  return value;
}

}  // namespace

QString LessonRecordText(const LessonRecord& record) {
  QString text = QStringLiteral("attempts:%1 right:%2 level:%3 passed:%4 seconds:%5")
                     .arg(record.attempts)
                     .arg(record.right)
                     .arg(record.level)
                     .arg(record.passed ? QStringLiteral("yes") : QStringLiteral("no"))
                     .arg(record.seconds);
  // Left out when empty because the parser would refuse the line: an empty text is no valid date.
  if (!record.date.isEmpty()) text += QStringLiteral(" date:") + record.date;
  if (!record.recent.isEmpty()) text += QStringLiteral(" recent:") + record.recent;
  return text;
}

std::optional<LessonRecord> ParseLessonRecord(const QString& text) {
  static const QRegularExpression kRecent(QStringLiteral("^[01]*$"));
  LessonRecord record;
  for (const QString& field : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // Only the first colon splits. A field without one gets an empty value, which each check but
    // the one for recent refuses.
    const QString name = field.section(QLatin1Char(':'), 0, 0), value = field.section(QLatin1Char(':'), 1);
    if (name == QLatin1String("attempts") || name == QLatin1String("right") || name == QLatin1String("level")) {
      // Both limits fit an int, so the cast below loses nothing.
      const std::optional<int64_t> count = Count(value, name == QLatin1String("level") ? 9 : kMostAnswers);
      if (!count) return std::nullopt;
      (name == QLatin1String("attempts") ? record.attempts : name == QLatin1String("right") ? record.right : record.level) =
          static_cast<int>(*count);
    } else if (name == QLatin1String("passed")) {
      if (value != QLatin1String("yes") && value != QLatin1String("no")) return std::nullopt;
      record.passed = value == QLatin1String("yes");
    } else if (name == QLatin1String("seconds")) {
      const std::optional<int64_t> seconds = Count(value, int64_t{1} << 40);
      if (!seconds) return std::nullopt;
      record.seconds = *seconds;
    } else if (name == QLatin1String("date")) {
      if (!QDate::fromString(value, Qt::ISODate).isValid()) return std::nullopt;
      record.date = value;
    } else if (name == QLatin1String("recent")) {
      if (value.size() > kLongestRecent || !kRecent.match(value).hasMatch()) return std::nullopt;
      record.recent = value;
    } else {
      return std::nullopt;
    }
  }
  // Checked after the loop because right may stand before attempts. "right:3 attempts:2" is
  // refused, and so is "right:3" alone, as attempts is then 0.
  if (record.right > record.attempts) return std::nullopt;
  return record;
}

}  // namespace earsight
