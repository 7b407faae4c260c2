#pragma once

#include "cue/CuePreparation.h"

namespace earsight {

// The steps an acquisition is made of, in the modules that own them.
class AcquisitionSteps {
 public:
  virtual ~AcquisitionSteps() = default;
  virtual void GrabFrame() = 0;
  virtual void SaveSnapshot() = 0;
  virtual void LoadPixels() = 0;
  virtual void AnalyseFrame() = 0;
  virtual void PrepareCue(CueLength length) = 0;
  // Halts the tram sound; does nothing when no sound file is open.
  virtual void StopTramSound() = 0;
};

}  // namespace earsight
