/*
 * Holds the lessons' texts and builds the exercises and demonstrations that go with them.
 * MakeExercise picks the answer or the layout at random and passes it to the builder for that
 * lesson, which draws a picture to fit, so the right answer is known without analysing the image.
 * Place questions work backwards from the wanted share of sound on the right to a position in the
 * picture. Demonstrations call the same builders with fixed arguments, so the learner hears the
 * kind of scene that is asked about later.
 */
#include "Lessons.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "Scenes.h"
#include "cue/Balance.h"

namespace earsight {

namespace {

// The places a level of a place question tells apart.
int PlacesAt(int level) { return 3 + 2 * std::clamp(level, 0, 2); }

// The share of the sound on the right at the middle of place slot (0-based) of n.
double SlotCentre(int slot, int places) { return (slot + 0.5) / places; }

// The tram modes take the two halves' means: the left half is columns
// 0..MaxX/2 - 1, the right half the rest.
constexpr int kRightHalfFrom = kSceneMaxX / 2;

// A mass half the frame wide, placed so that brightness mode hears it at share t.
QImage MassHeardAt(double target) {
  // Tries each position at which the mass fits in the frame and keeps the one whose share is
  // nearest the target; on a tie the leftmost stays, as only a smaller miss replaces it.
  constexpr int width = kSceneWidth / 2;
  int best = 0;
  double bestMiss = std::numeric_limits<double>::max();
  for (int from = 0; from + width <= kSceneWidth; ++from) {
    // The columns of the mass that fall in the left half; the clamp covers a mass lying wholly on
    // one side. Each count is then divided by the width of its own half, because the halves need
    // not be equally wide.
    const int left = std::clamp(kRightHalfFrom - from, 0, width);
    const double share = RightShare(static_cast<double>(left) / kRightHalfFrom,
                                      static_cast<double>(width - left) / (kSceneWidth - kRightHalfFrom));
    if (std::abs(share - target) < bestMiss) {
      bestMiss = std::abs(share - target);
      best = from;
    }
  }
  return BrightMass(best, best + width - 1);
}

// The column whose pulse is heard at share t: a pulse's weights are
// MaxX - column and column.
int ColumnHeardAt(double target) {
  // Solves share = (1 - cos(pi * x)) / 2 for x, the column as a fraction of kSceneMaxX. A share of
  // 0.5 gives the middle; a share of 1/6 gives 0.5 + asin(-2/3) / pi, about 0.268, so further in
  // than a straight line would put it.
  const double across = 0.5 + std::asin(2 * target - 1) / std::numbers::pi;
  // The upper limit stops one short of kSceneMaxX because EdgePlaceExercise draws from the column
  // after this one.
  return std::clamp(static_cast<int>(std::lround(across * kSceneMaxX)), 0, kSceneMaxX - 1);
}

QString ModeName(AnalysisMode mode) {
  switch (mode) {
    case AnalysisMode::BrightnessHalves:
      return QStringLiteral("brightness");
    case AnalysisMode::ContrastHalves:
      return QStringLiteral("contrast");
    case AnalysisMode::GradientMaximum:
      return QStringLiteral("strongest edge");
    default:
      return QStringLiteral("birds");
  }
}

// One scene with a bright mass and a striped patch, which each tram mode
// hears in a place of its own.
struct TwoThings {
  QImage scene;
  int places[3];  // the answer, 1..3, in modes 0, 1 and 2
};

TwoThings MassAndStripes(bool massOnRight) {
  TwoThings two{BlackScene(), {}};
  if (massOnRight) {
    // The mass's rising edge is the strongest, in the middle; the stripes hold
    // most of the contrast.
    FillStripes(two.scene, 10, 150, 4, 40, 110);
    // The mass starts just past the boundary between the halves, which puts its left edge at the
    // middle and makes the third answer 2.
    FillColumns(two.scene, kRightHalfFrom + 1, kSceneMaxX, 0, kSceneHeight - 1, 230);
    two.places[0] = 3;
    two.places[1] = 1;
    two.places[2] = 2;
  } else {
    // Not a mirror image of the other case: the mass now begins at column 40, so its rising edge
    // lies on the left and the strongest edge mode answers 1, the same as brightness.
    FillColumns(two.scene, 40, kRightHalfFrom, 0, kSceneHeight - 1, 230);
    FillStripes(two.scene, 200, 340, 4, 40, 110);
    two.places[0] = 1;
    two.places[1] = 3;
    two.places[2] = 1;
  }
  return two;
}

// Fills in what all place questions share. The caller still has to add the frames and the
// question's words, and for the birds mode also the band and the edge column.
Exercise PlaceExercise(int lesson, int level, AnalysisMode mode, int answer, int places) {
  Exercise exercise;
  exercise.lesson = lesson;
  exercise.level = level;
  exercise.mode = mode;
  exercise.question = Question::Place;
  exercise.choices = places;
  exercise.answer = answer;
  return exercise;
}

// The arrow keys can name only three places, so the hint about them is left out for five or seven.
QString PlaceQuestion(int places) {
  return QStringLiteral("Where is the sound? Answer 1 to %1, from left to right%2.")
      .arg(places)
      .arg(places == 3 ? QStringLiteral(", or the arrow keys and down for the centre") : QString());
}

// The slot counts from 0 and the answer from 1. At level 1, slot 3 of 5 aims at a share of 3.5 / 5
// = 0.7, and its answer is 4, the place PlaceOfShare gives for 0.7.
Exercise BalanceExercise(int level, int slot) {
  const int places = PlacesAt(level);
  Exercise exercise = PlaceExercise(1, level, AnalysisMode::BrightnessHalves, slot + 1, places);
  exercise.frames = {MassHeardAt(SlotCentre(slot, places))};
  exercise.asked = PlaceQuestion(places);
  return exercise;
}

Exercise ModesExercise(bool massOnRight, AnalysisMode mode) {
  const TwoThings two = MassAndStripes(massOnRight);
  // The table has entries for modes 0 to 2 only, so the mode has to be one of the three tram
  // modes.
  Exercise exercise = PlaceExercise(2, 0, mode, two.places[ModeIndex(mode)], 3);
  exercise.frames = {two.scene};
  exercise.asked = QStringLiteral("In %1 mode: where is the sound? 1 left, 2 centre, 3 right.").arg(ModeName(mode));
  return exercise;
}

Exercise BandExercise(int band, int from) {
  Exercise exercise;
  exercise.lesson = 3;
  exercise.mode = AnalysisMode::Birds;
  exercise.question = Question::Band;
  exercise.choices = 7;
  exercise.answer = band;
  exercise.band = band;
  // The pulse is expected one column before the one the edge is drawn from; EdgePlaceExercise
  // keeps the same offset from the other side by drawing at column + 1. CueCheck compares this
  // value with the column the cue reports.
  exercise.edgeColumn = from - 1;
  exercise.frames = {EdgeInBand(band, from)};
  exercise.asked = QStringLiteral("Which band holds the edge? 1 is the top and lowest, 7 the bottom and highest.");
  return exercise;
}

Exercise EdgePlaceExercise(int level, int band, int slot) {
  const int places = PlacesAt(level);
  // The slot's centre is turned into a column first, and the picture is then drawn around it. At
  // level 0, slot 0 aims at a share of 1/6, about 0.268 of the way across.
  const int column = ColumnHeardAt(SlotCentre(slot, places));
  Exercise exercise = PlaceExercise(4, level, AnalysisMode::Birds, slot + 1, places);
  exercise.band = band;
  exercise.edgeColumn = column;
  exercise.frames = {EdgeInBand(band, column + 1)};
  exercise.asked = QStringLiteral("Band %1: where is its pulse? Answer 1 to %2, from left to right.").arg(band).arg(places);
  return exercise;
}

// A mass half the frame wide moving in five steps from one place to another
// (the same place: standing still).
Exercise MotionExercise(int level, int from, int to) {
  // Both positions are left edges of the mass and must lie between 0 and half the frame's width,
  // or the mass would run out of the picture.
  constexpr int width = kSceneWidth / 2;
  Exercise exercise;
  exercise.lesson = 5;
  exercise.level = level;
  exercise.mode = AnalysisMode::BrightnessHalves;
  exercise.question = Question::Motion;
  exercise.choices = 3;
  exercise.answer = to < from ? 1 : to == from ? 2 : 3;
  exercise.frameMs = 600;
  for (int step = 0; step < 5; ++step) {
    // Multiplying before dividing keeps the steps even in whole numbers, and the fifth frame lands
    // exactly on the end: from 0 to 160 gives 0, 40, 80, 120, 160. With step / 4 taken first, the
    // mass would stand still until the last frame.
    const int at = from + (to - from) * step / 4;
    exercise.frames.push_back(BrightMass(at, at + width - 1));
  }
  exercise.asked = QStringLiteral("Is it moving? 1 or left arrow: moving left. 2: not moving. 3 or right arrow: moving right.");
  return exercise;
}

// Both ends are included, so callers pass the highest wanted value and not one past it.
int Uniform(std::mt19937& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

}  // namespace

QString PlaceWords(int place, int places) {
  static const QStringList three{"left", "centre", "right"};
  static const QStringList five{"far left", "left", "centre", "right", "far right"};
  static const QStringList seven{"far left", "left", "a little left", "centre", "a little right", "right", "far right"};
  const QStringList& words = places == 3 ? three : places == 5 ? five : seven;
  // A place outside the list is given as its number instead of reading past the end.
  return place >= 1 && place <= words.size() ? words[place - 1] : QString::number(place);
}

// Does not check the choice: for a motion question, whatever is not 1 or 2 reads as moving right.
// Course::Answer refuses choices out of range before it asks for the words.
QString Exercise::AnswerWords(int choice) const {
  switch (question) {
    case Question::Place:
      return PlaceWords(choice, choices);
    case Question::Band:
      return QStringLiteral("band %1").arg(choice);
    case Question::Motion:
      return choice == 1 ? QStringLiteral("moving left") : choice == 2 ? QStringLiteral("not moving") : QStringLiteral("moving right");
  }
  return QString();
}

const std::vector<Lesson>& Lessons() {
  // Entries must stay in order of their number, since LessonNumber finds them by position. The
  // last value is the count of levels, so the finest level is one less. Course uses the part of
  // the title before the colon as the lesson's short name.
  static const std::vector<Lesson> lessons{
      {1, QStringLiteral("Lesson 1: the tram sound's place"),
       QStringLiteral("In the tram modes one sound plays, and where you hear it, from left to right, is where the "
                      "picture's weight is. First three places, then five, then seven."),
       3},
      {2, QStringLiteral("Lesson 2: what each tram mode follows"),
       QStringLiteral("Brightness mode follows the brightest mass, contrast mode the busiest pattern, and strongest "
                      "edge mode the strongest edge across the middle band. One picture: a bright mass and a striped "
                      "patch, heard in each mode."),
       1},
      {3, QStringLiteral("Lesson 3: the seven bands"),
       QStringLiteral("In the birds mode the picture is cut into seven bands, top to bottom. Each is a short pulse, in "
                      "turn from the top, and each band's pitch is higher than the one above it. Here one band at a "
                      "time holds an edge, and only that band sounds."),
       1},
      {4, QStringLiteral("Lesson 4: where the edge is in a band"),
       QStringLiteral("A band's pulse is heard where its strongest edge is, from left to right. First three places, "
                      "then five, then seven."),
       3},
      {5, QStringLiteral("Lesson 5: moving scenes"),
       QStringLiteral("A tram that crosses the picture moves the sound with it. Listen to where it goes: left, right, "
                      "or nowhere."),
       2},
      {6, QStringLiteral("Lesson 6: review"),
       QStringLiteral("Everything so far, mixed, at the finest steps."), 1},
  };
  return lessons;
}

const Lesson& LessonNumber(int number) {
  // The finished state, one past the last lesson, is refused here too, so callers have to test for
  // it first.
  if (number < 1 || number > kLessonCount) throw std::out_of_range("no such lesson");
  return Lessons()[static_cast<size_t>(number - 1)];
}

std::vector<Demonstration> Demonstrations(int lesson) {
  switch (lesson) {
    case 1:
      return {{QStringLiteral("A bright mass on the left: the sound on the left."), BalanceExercise(0, 0)},
              {QStringLiteral("In the middle: the sound in the centre."), BalanceExercise(0, 1)},
              {QStringLiteral("On the right: the sound on the right."), BalanceExercise(0, 2)}};
    case 2:
      // One picture serves all three demonstrations and only the mode changes; the answers are 3,
      // 1 and 2, as the words say.
      return {{QStringLiteral("Stripes on the left, a bright mass on the right. Brightness mode: the sound leans to "
                              "the mass, right."),
               ModesExercise(true, AnalysisMode::BrightnessHalves)},
              {QStringLiteral("Contrast mode: it leans to the stripes, left."), ModesExercise(true, AnalysisMode::ContrastHalves)},
              {QStringLiteral("Strongest edge mode: it follows the mass's edge, in the middle."),
               ModesExercise(true, AnalysisMode::GradientMaximum)}};
    case 3:
      return {{QStringLiteral("An edge in band 1, the top: the lowest pulse, first."), BandExercise(1, 240)},
              {QStringLiteral("Band 4, the middle."), BandExercise(4, 240)},
              {QStringLiteral("Band 7, the bottom: the highest pulse, last."), BandExercise(7, 240)}};
    case 4:
      return {{QStringLiteral("An edge on the left of band 4."), EdgePlaceExercise(0, 4, 0)},
              {QStringLiteral("In its centre."), EdgePlaceExercise(0, 4, 1)},
              {QStringLiteral("On its right."), EdgePlaceExercise(0, 4, 2)}};
    case 5:
      return {{QStringLiteral("A mass moving from left to right."), MotionExercise(0, 0, kSceneWidth / 2)},
              {QStringLiteral("From right to left."), MotionExercise(0, kSceneWidth / 2, 0)},
              {QStringLiteral("Standing still."), MotionExercise(0, kSceneWidth / 4, kSceneWidth / 4)}};
    default:
      // The review has nothing new to show, so the course goes from its explanation straight to
      // the exercises.
      return {};
  }
}

Exercise MakeExercise(int lesson, int level, std::mt19937& random) {
  // LessonNumber throws on an unknown lesson here, so the default case below is reached only by
  // the review.
  level = std::clamp(level, 0, LessonNumber(lesson).levels - 1);
  switch (lesson) {
    case 1:
      return BalanceExercise(level, Uniform(random, 0, PlacesAt(level) - 1));
    case 2:
      return ModesExercise(Uniform(random, 0, 1) == 1, ModeFromIndex(Uniform(random, 0, 2)));
    case 3:
      // The edge's column varies too, though only the band is asked for.
      return BandExercise(Uniform(random, 1, 7), Uniform(random, 120, 300));
    case 4:
      return EdgePlaceExercise(level, Uniform(random, 1, 7), Uniform(random, 0, PlacesAt(level) - 1));
    case 5: {
      // The finer level moves half as far.
      const int span = level == 0 ? kSceneWidth / 2 : kSceneWidth / 4;
      // The start leaves room for the whole path, so the mass stays in the frame. At level 0 the
      // span takes all the room and the start is 0; at level 1 it can be up to a quarter of the
      // width.
      const int start = Uniform(random, 0, kSceneWidth / 2 - span);
      switch (Uniform(random, 1, 3)) {
        case 1:
          return MotionExercise(level, start + span, start);
        case 2:
          // A still mass stands halfway along the path that a moving one would have taken.
          return MotionExercise(level, start + span / 2, start + span / 2);
        default:
          return MotionExercise(level, start, start + span);
      }
    }
    default: {
      // The review: any earlier lesson at its finest level.
      const int from = Uniform(random, 1, kLessonCount - 1);
      // The draw leaves out the last lesson, the review itself, so this recursion goes only one
      // call deep.
      Exercise exercise = MakeExercise(from, LessonNumber(from).levels - 1, random);
      // Relabelled so that Course counts the answer towards the review and not the lesson the
      // exercise came from. The level becomes 0 because the review has just one.
      exercise.lesson = lesson;
      exercise.level = 0;
      return exercise;
    }
  }
}

}  // namespace earsight
