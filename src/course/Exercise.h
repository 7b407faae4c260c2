#pragma once

#include <QImage>
#include <QString>
#include <vector>

#include "session/SessionState.h"

namespace earsight {

// What an exercise asks, and so how its answers read.
enum class Question {
  Place,   // where the sound is: 3, 5 or 7 places from left to right
  Band,    // which of the seven bands holds the edge
  Motion,  // moving left, not moving, moving right
};

// One scene played through the real pipeline in a mode, with the question
// asked about it. The answer is known from how the scene was drawn.
struct Exercise {
  int lesson = 0;  // 1-based
  int level = 0;   // 0: the coarsest
  AnalysisMode mode = AnalysisMode::BrightnessHalves;
  std::vector<QImage> frames;  // played in turn, frameMs apart
  int frameMs = 0;
  Question question = Question::Place;
  int choices = 3;  // answers run 1..choices
  int answer = 1;   // from the scene's construction
  int band = 0;     // the band a bird question is about, 1..7; 0 otherwise
  // Where the scene put the band's edge: the column its pulse follows (bird lessons).
  int edgeColumn = -1;
  QString asked;  // said before the cue

  // The words for an answer: "left", "far right", "band 3", "moving left".
  QString AnswerWords(int choice) const;
};

// The words for place p (1..n) of n places from left to right.
QString PlaceWords(int place, int places);

}  // namespace earsight
