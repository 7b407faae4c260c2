#pragma once

#include <QString>
#include <random>
#include <vector>

#include "Exercise.h"

namespace earsight {

// A lesson of the course: what it explains, the scenes it demonstrates, and
// the exercises it asks, finer at each level.
struct Lesson {
  int number = 0;  // 1-based
  QString title;
  QString explanation;
  int levels = 1;
};

constexpr int kLessonCount = 6;
// A level goes finer once kLevelRight of the last kLevelWindow answers at it
// are right; a lesson passes once kPassRight of the last kPassWindow answers
// at its finest level are right (80 %: by chance, with three choices, about
// one learner in 40000 for a window of twenty).
constexpr int kLevelRight = 8;
constexpr int kLevelWindow = 10;
constexpr int kPassRight = 16;
constexpr int kPassWindow = 20;

const std::vector<Lesson>& Lessons();
const Lesson& LessonNumber(int number);

// A demonstration: a scene with its answer said, played before the exercises.
struct Demonstration {
  QString words;  // said before the scene
  Exercise scene;
};
std::vector<Demonstration> Demonstrations(int lesson);

// A new exercise of a lesson at a level, its scene drawn at random places.
Exercise MakeExercise(int lesson, int level, std::mt19937& random);

}  // namespace earsight
