#pragma once

#include "analysis/Reduction.h"
#include "cue/CueStage.h"
#include "ui/AnalysisPresenter.h"

namespace earsight {

// One analysis pass as the program runs it: analyse the frame, show what was
// computed, then cue it. An error that ended the analysis is raised after the
// windows show what came before it, and nothing is cued.
class FramePass {
 public:
  FramePass(Reduction& reduction, MainPanel& panel, Balance& balance);

  void Run(int mode);

  AnalysisPresenter& presenter() { return presenter_; }
  CueStage& cues() { return cues_; }

 private:
  Reduction& reduction_;
  AnalysisPresenter presenter_;
  CueStage cues_;
};

}  // namespace earsight
