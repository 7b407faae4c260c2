#pragma once

// What a course's scene shows, read from its pixels as a trainer would
// measure it, without the course's own code: the answer to its question.
#include <QImage>
#include <QPoint>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "course/Exercise.h"

namespace earsight::testing {

constexpr int kMiddleRow = 144;  // in band 4 of a 288-row picture
constexpr int kBandRows = 41;

// The share of the sound on the right for two weights, by the cue's curve.
inline double Share(double left, double right) {
  return left + right == 0 ? 0.5 : (std::sin(std::numbers::pi * (right / (left + right) - 0.5)) + 1) / 2;
}
inline int Place(double share, int places) { return std::clamp(static_cast<int>(share * places), 0, places - 1) + 1; }
inline int Grey(const QImage& picture, int x, int y) { return qGray(picture.pixel(x, y)); }

// The column where a row's brightness rises most, left to right.
inline int StrongestRise(const QImage& picture, int y) {
  int best = 0, rise = 0;
  for (int x = 0; x + 1 < picture.width(); ++x) {
    const int step = Grey(picture, x + 1, y) - Grey(picture, x, y);
    if (step > rise) rise = step, best = x;
  }
  return best;
}

// The weights the middle row gives each half in a tram mode: brightness, or
// how much it changes.
inline std::pair<double, double> HalfWeights(const QImage& picture, AnalysisMode mode) {
  const int middle = (picture.width() - 1) / 2;
  double left = 0, right = 0;
  for (int x = 0; x < picture.width(); ++x) {
    const int next = std::min(x + 1, picture.width() - 1);
    const double value = mode == AnalysisMode::BrightnessHalves ? Grey(picture, x, kMiddleRow)
                                                                : std::abs(Grey(picture, next, kMiddleRow) - Grey(picture, x, kMiddleRow));
    (x < middle ? left : right) += value;
  }
  return {left / middle, right / (picture.width() - middle)};
}

// The first bright pixel, row by row: where a bird scene's bar is.
inline QPoint FirstBright(const QImage& picture) {
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (Grey(picture, x, y) > 128) return {x, y};
  return {-1, -1};
}

// The mean column of the middle row's bright pixels.
inline double MassCentre(const QImage& picture) {
  double sum = 0;
  int count = 0;
  for (int x = 0; x < picture.width(); ++x)
    if (Grey(picture, x, kMiddleRow) > 128) sum += x, ++count;
  return count == 0 ? -1 : sum / count;
}

// The answer to a question about pictures, read from the pictures alone.
inline int AnswerFromPictures(const std::vector<QImage>& frames, Question question, AnalysisMode mode, int choices) {
  const QImage& first = frames.front();
  const QImage& last = frames.back();
  const int maxX = first.width() - 1;
  switch (question) {
    case Question::Band:
      return FirstBright(first).y() / kBandRows + 1;
    case Question::Motion: {
      const double moved = MassCentre(last) - MassCentre(first);
      return moved < -10 ? 1 : moved > 10 ? 3 : 2;
    }
    case Question::Place:
      break;
  }
  switch (mode) {
    case AnalysisMode::Birds: {
      const int edge = FirstBright(first).x() - 1;  // the bar's rising edge
      return Place(Share(maxX - edge, edge), choices);
    }
    case AnalysisMode::GradientMaximum: {
      const int edge = StrongestRise(first, kMiddleRow);
      return Place(Share(maxX - edge, edge), choices);
    }
    default: {
      const auto [left, right] = HalfWeights(first, mode);
      return Place(Share(left, right), choices);
    }
  }
}

inline int AnswerFromPictures(const Exercise& exercise) {
  return AnswerFromPictures(exercise.frames, exercise.question, exercise.mode, exercise.choices);
}

}  // namespace earsight::testing
