// The course: its exercises' answers read from their pictures, as a trainer
// would measure them, and their cues made by the program's own pipeline.
#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>
#include <cmath>
#include <numbers>
#include <random>

#include "course/Course.h"
#include "course/CueCheck.h"
#include "course/Lessons.h"
#include "support/QStringPrinter.h"
#include "support/SceneReading.h"

namespace earsight {
namespace {

using testing::AnswerFromPictures;

// Every exercise a lesson can draw, at every level, and every demonstration:
// its answer is what the picture shows, and the program's own cue for it
// carries that answer (a band's pulse within two columns of the edge the
// picture put there).
TEST(CourseExercises, EveryExerciseCarriesTheAnswerItsPictureShows) {
  CueCheck check;
  std::mt19937 random(11);
  for (const Lesson& lesson : Lessons()) {
    for (const Demonstration& shown : Demonstrations(lesson.number)) {
      EXPECT_EQ(AnswerFromPictures(shown.scene), shown.scene.answer) << shown.words.toStdString();
      EXPECT_EQ(check.Check(shown.scene), QString()) << shown.words.toStdString();
    }
    for (int level = 0; level < lesson.levels; ++level) {
      for (int draw = 0; draw < 25; ++draw) {
        const Exercise exercise = MakeExercise(lesson.number, level, random);
        SCOPED_TRACE(::testing::Message() << "lesson " << lesson.number << " level " << level << ": "
                                        << exercise.asked.toStdString() << " answer " << exercise.answer);
        ASSERT_FALSE(exercise.frames.empty());
        EXPECT_EQ(AnswerFromPictures(exercise), exercise.answer);
        EXPECT_EQ(check.Check(exercise), QString());
      }
    }
  }
}

// The check can tell a cue that says something else: another answer, or an
// edge somewhere else than the bird's pulse follows.
TEST(CourseExercises, TheCheckRefusesACueThatDoesNotCarryTheAnswer) {
  CueCheck check;
  std::mt19937 random(5);
  Exercise place = MakeExercise(1, 0, random);
  place.answer = place.answer % 3 + 1;
  EXPECT_NE(check.Check(place), QString());
  Exercise motion = MakeExercise(5, 0, random);
  motion.answer = motion.answer % 3 + 1;
  EXPECT_NE(check.Check(motion), QString());
  Exercise band = MakeExercise(3, 0, random);
  band.edgeColumn += 3 * CueCheck::kEdgeTolerance;
  EXPECT_NE(check.Check(band), QString());
  band = MakeExercise(3, 0, random);
  band.band = band.band % 7 + 1;
  EXPECT_NE(check.Check(band), QString());
}

// Answering every exercise from its picture passes the whole course in the
// fewest answers the marks allow: per level of a lesson ten answers, and at
// its finest level twenty.
TEST(CourseRun, AnsweringFromThePicturesPassesEveryLesson) {
  CueCheck check;
  Course course({}, [&check](const Exercise& exercise) { return check.CarriesAnswer(exercise); }, 7);
  int answers = 0, plays = 0;
  for (int steps = 0; steps < 5000 && !course.Progress().Finished(); ++steps) {
    const Course::Step step = course.Next();
    if (step.kind == Course::Step::Kind::Play) ++plays;
    if (step.kind != Course::Step::Kind::Ask) continue;
    ++answers;
    const Course::Feedback feedback = course.Answer(AnswerFromPictures(*step.exercise));
    ASSERT_TRUE(feedback.right) << feedback.words.toStdString();
  }
  ASSERT_TRUE(course.Progress().Finished());
  QStringList said;
  for (Course::Step step = course.Next(); step.kind == Course::Step::Kind::Say && said.size() < 5; step = course.Next())
    said << step.words;
  EXPECT_EQ(said, (QStringList{"Right: right.", "Lesson 6 is passed."}));
  EXPECT_EQ(course.Next().kind, Course::Step::Kind::Finished);
  int fewest = 0;
  for (const Lesson& lesson : Lessons()) {
    EXPECT_TRUE(course.Progress().Of(lesson.number).passed) << lesson.number;
    fewest += (lesson.levels - 1) * kLevelWindow + kPassWindow;
  }
  EXPECT_EQ(answers, fewest);
  EXPECT_EQ(plays, answers + 15) << "each exercise once, and the demonstrations";
}

// Answering at random passes no lesson, however long it goes on.
TEST(CourseRun, AnsweringAtRandomPassesNoLesson) {
  CueCheck check;
  for (const Lesson& lesson : Lessons()) {
    CourseProgress start;
    start.lesson = lesson.number;
    Course course(start, [&check](const Exercise& exercise) { return check.CarriesAnswer(exercise); }, 100 + lesson.number);
    std::mt19937 guess(lesson.number);
    for (int answers = 0; answers < 150;) {
      const Course::Step step = course.Next();
      if (step.kind != Course::Step::Kind::Ask) continue;
      course.Answer(std::uniform_int_distribution<int>(1, step.exercise->choices)(guess));
      ++answers;
    }
    EXPECT_FALSE(course.Progress().Of(lesson.number).passed) << lesson.number;
    EXPECT_EQ(course.Progress().lesson, lesson.number);
    EXPECT_EQ(course.Progress().Of(lesson.number).attempts, 150);
  }
}

// A miss says the right answer and plays the scene again; a replay plays it
// again; a skip moves on without counting; misses bring a coarser level back.
TEST(CourseRun, AMissIsToldAndHeardAgainAndMissesGoBackToWiderSteps) {
  CourseProgress start;
  start.Of(1).level = 1;
  Course course(start, [](const Exercise&) { return true; }, 3);
  const auto ask = [&course] {
    for (int steps = 0; steps < 100; ++steps)
      if (const Course::Step step = course.Next(); step.kind == Course::Step::Kind::Ask) return step.exercise;
    return std::shared_ptr<const Exercise>();
  };
  std::shared_ptr<const Exercise> asked = ask();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->choices, 5);
  course.Replay();
  EXPECT_EQ(course.Next().kind, Course::Step::Kind::Play);
  EXPECT_EQ(course.Next().kind, Course::Step::Kind::Ask);
  const int wrong = asked->answer % 5 + 1;
  const Course::Feedback missed = course.Answer(wrong);
  EXPECT_FALSE(missed.right);
  EXPECT_EQ(missed.words, QStringLiteral("Not quite: it was %1, not %2. Hear it again.")
                              .arg(PlaceWords(asked->answer, 5), PlaceWords(wrong, 5)));
  const Course::Step told = course.Next();
  EXPECT_EQ(told.words, missed.words);
  const Course::Step again = course.Next();
  ASSERT_EQ(again.kind, Course::Step::Kind::Play);
  EXPECT_EQ(again.exercise, asked);

  ASSERT_TRUE(ask());
  course.Skip();
  EXPECT_EQ(course.Progress().Of(1).attempts, 1) << "a skip is no answer";
  for (int miss = 0; miss < 2; ++miss) {
    asked = ask();
    course.Answer(asked->answer % 5 + 1);
  }
  EXPECT_EQ(course.Progress().Of(1).level, 0) << "three misses of the last four";
  EXPECT_EQ(ask()->choices, 3);
}

// The progress a profile keeps gives the same progress back, and a course
// resumed from it asks at the lesson and level where it stopped.
TEST(CourseRun, ProgressKeptInAProfileResumesWhereItStopped) {
  const auto always = [](const Exercise&) { return true; };
  const auto nextAsked = [](Course& course) {
    for (int steps = 0; steps < 100; ++steps)
      if (const Course::Step step = course.Next(); step.kind == Course::Step::Kind::Ask) return step.exercise;
    return std::shared_ptr<const Exercise>();
  };
  Course course({}, always, 9);
  for (int answer = 0; answer < kLevelWindow + 4; ++answer) course.Answer(nextAsked(course)->answer);
  course.Answer(nextAsked(course)->answer % 5 + 1);
  course.Spent(125, QStringLiteral("2026-12-18"));
  const CourseRecord record = RecordOf(course.Progress());
  EXPECT_EQ(record.lesson, 1);
  EXPECT_EQ(record.lessons[0].attempts, kLevelWindow + 5);
  EXPECT_EQ(record.lessons[0].right, kLevelWindow + 4);
  EXPECT_EQ(record.lessons[0].level, 1);
  EXPECT_EQ(record.lessons[0].recent, QStringLiteral("11110"));
  EXPECT_EQ(record.lessons[0].seconds, 125);
  EXPECT_EQ(record.lessons[0].date, QStringLiteral("2026-12-18"));
  EXPECT_EQ(RecordOf(ProgressOf(record)), record);

  Course resumed(ProgressOf(record), always, 10);
  const std::shared_ptr<const Exercise> asked = nextAsked(resumed);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->lesson, 1);
  EXPECT_EQ(asked->choices, 5);
  EXPECT_EQ(resumed.ProgressWords().section(QLatin1Char('.'), 0, 0),
            QStringLiteral("Lesson 1: 14 of 15 right, level 2 of 3"));
}

}  // namespace
}  // namespace earsight
