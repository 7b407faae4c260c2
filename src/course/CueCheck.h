#pragma once

#include <QString>
#include <memory>

#include "Exercise.h"

namespace earsight {

class Session;

// Analyses an exercise's scene with the program's own pipeline (the analysis
// and the cue stage, the sound computed but not played) and says whether the
// cue it gives carries the exercise's answer, so that no exercise is asked
// whose sound would say something else than its picture.
class CueCheck {
 public:
  CueCheck();
  ~CueCheck();
  CueCheck(const CueCheck&) = delete;
  CueCheck& operator=(const CueCheck&) = delete;

  // Empty when the cue carries the answer; else why not.
  QString Check(const Exercise& exercise);
  bool CarriesAnswer(const Exercise& exercise) { return Check(exercise).isEmpty(); }

  // How far, in columns, a band's pulse may be from where the scene put its edge.
  static constexpr int kEdgeTolerance = 2;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The place (1..places) of a share of the sound on the right.
int PlaceOfShare(double share, int places);

}  // namespace earsight
