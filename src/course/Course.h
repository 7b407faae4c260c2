#pragma once

#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <random>

#include "Exercise.h"
#include "Lessons.h"
#include "settings/CourseRecord.h"

namespace earsight {

// How far a learner has come in one lesson.
struct LessonProgress {
  int attempts = 0;  // answers given, at every level
  int right = 0;
  int level = 0;     // the level exercises are asked at now
  bool passed = false;
  int64_t seconds = 0;  // time spent in it
  QString date;         // the last day of practice, YYYY-MM-DD
  std::deque<bool> recent;  // the last answers at this level, oldest first, at most kPassWindow
};

struct CourseProgress {
  int lesson = 1;  // the lesson under way, or kLessonCount + 1 when all are passed
  std::array<LessonProgress, kLessonCount> lessons{};

  LessonProgress& Of(int lesson) { return lessons[static_cast<size_t>(lesson - 1)]; }
  const LessonProgress& Of(int lesson) const { return lessons[static_cast<size_t>(lesson - 1)]; }
  bool Finished() const { return lesson > kLessonCount; }
};

static_assert(kLessonCount == kCourseLessons, "the profile keeps every lesson");

// The progress as a profile keeps it, and back.
CourseProgress ProgressOf(const CourseRecord& record);
CourseRecord RecordOf(const CourseProgress& progress);

// The course as a sequence of steps for whoever gives it (the learn command,
// the Learn window): say this, play that scene, wait for an answer. A lesson
// explains, demonstrates, then asks exercises until it is passed (Lessons.h
// gives the marks); the level goes back after three misses of the last four.
class Course {
 public:
  struct Step {
    enum class Kind { Say, Play, Ask, Finished };
    Kind kind = Kind::Say;
    QString words;                             // Say
    std::shared_ptr<const Exercise> exercise;  // Play and Ask
  };
  struct Feedback {
    bool right = false;
    QString words;
  };

  // carriesAnswer says whether an exercise's cue, as the pipeline makes it,
  // carries its answer; an exercise whose cue does not is drawn again.
  Course(CourseProgress progress, std::function<bool(const Exercise&)> carriesAnswer, uint32_t seed);

  // What to do next. While an exercise waits for its answer, Ask again.
  Step Next();
  // The answer to the exercise asked (1..choices); what to say comes as the next steps.
  Feedback Answer(int choice);
  // The exercise asked is left unanswered, and the next one follows.
  void Skip();
  // Time spent in the lesson under way, on the day given (YYYY-MM-DD).
  void Spent(int64_t seconds, const QString& date);
  // The exercise asked, played again.
  void Replay();

  const CourseProgress& Progress() const { return progress_; }
  // The exercise that waits for its answer, if any.
  const Exercise* Asked() const { return asked_.get(); }
  // The progress in words: per lesson, passed or its accuracy so far.
  QString ProgressWords() const;

 private:
  void BeginLesson();
  void QueueExercise();
  void Say(const QString& words) { pending_.push_back({Step::Kind::Say, words, nullptr}); }
  void Play(std::shared_ptr<const Exercise> exercise) { pending_.push_back({Step::Kind::Play, QString(), std::move(exercise)}); }
  void Adapt(LessonProgress& lesson, bool right);

  CourseProgress progress_;
  std::function<bool(const Exercise&)> carriesAnswer_;
  std::mt19937 random_;
  std::deque<Step> pending_;
  std::shared_ptr<const Exercise> asked_;
  bool begun_ = false;  // the lesson under way has been explained
  QString lastQuestion_;  // said in full before the last exercise
};

}  // namespace earsight
