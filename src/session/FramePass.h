#pragma once

#include "analysis/Reduction.h"
#include "core/Listeners.h"
#include "cue/CueStage.h"

namespace earsight {

// One analysis pass as the program runs it: analyse the frame, tell who shows
// it, then cue it. An error that ended the analysis is raised after the
// listeners heard what came before it, and nothing is cued.
class FramePass {
 public:
  FramePass(Reduction& reduction, Balance& balance);

  void Run(int mode);

  CueStage& cues() { return cues_; }

  // Every pass, failed ones too, before its cue.
  Listeners<const AnalysisResult&> analysed;

 private:
  Reduction& reduction_;
  CueStage cues_;
};

}  // namespace earsight
