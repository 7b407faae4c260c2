#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace earsight {

// How far the learner came in one lesson of the course, as a profile keeps it.
struct LessonRecord {
  int attempts = 0;      // answers given
  int right = 0;         // of them right
  int level = 0;         // the level exercises are asked at, 0 the coarsest
  bool passed = false;
  int64_t seconds = 0;   // time spent in the lesson
  QString date;          // the last day of practice, YYYY-MM-DD; empty before the first
  QString recent;        // the last answers at the level, oldest first: 1 right, 0 wrong
  bool operator==(const LessonRecord&) const = default;
};

inline constexpr int kCourseLessons = 6;

struct CourseRecord {
  int lesson = 1;  // the lesson under way; kCourseLessons + 1 when all are passed
  std::array<LessonRecord, kCourseLessons> lessons{};
  bool operator==(const CourseRecord&) const = default;
};

// One lesson's record as one line of the profile:
// "attempts:40 right:38 level:2 passed:yes seconds:900 date:2026-12-18 recent:1101".
QString LessonRecordText(const LessonRecord& record);
// Null for a line that is no record (a damaged profile).
std::optional<LessonRecord> ParseLessonRecord(const QString& text);

}  // namespace earsight
