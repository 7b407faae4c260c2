#pragma once

#include <memory>

#include "AnalysisResult.h"
#include "PassWorkers.h"
#include "core/Extended.h"
#include "core/FrameGrids.h"

namespace earsight {

// The analysis pass over the frame in Pixels: normalised brightness, and per
// mode the half means, the gradient, the band profile and the band extremes,
// ending in the weights or extremes that the cues are made from. It computes
// only: drawing and sound are for whoever reads the result. A pass allocates
// nothing and copies no grid; its per-cell work is shared with one worker
// thread made with the Reduction.
class Reduction {
 public:
  // workers: the threads a pass may use, the calling one included.
  explicit Reduction(FrameGrids& grids, unsigned workers = std::thread::hardware_concurrency());

  // One pass in mode 0..3 (any other mode ends after the brightness profile).
  // The program's errors do not escape: one ends the pass at the failing step,
  // and the result says where and why, keeping what the steps before computed.
  const AnalysisResult& AnalyseFrame(int mode);

  // One step alone on the grids as they stand, as a pass would run it (tests,
  // benchmarks): AnalysisStep::Gradient or AnalysisStep::BandProfile.
  const AnalysisResult& RunStep(AnalysisStep step);

  const AnalysisResult& Result() const { return result_; }

 private:
  template <typename Steps>
  const AnalysisResult& Run(int mode, Steps steps);
  void RunSteps(int mode);
  void Begin(AnalysisStep step) { result_.endedAt = step; }
  void Complete(AnalysisStep step) { result_.completed |= AnalysisResult::Bit(step); }
  void TakeHalfMeans(const ValueGrid& grid);
  void ComputeGradient();
  void ComputeBands();
  void TakeBandExtremes(int32_t firstBand, int32_t lastBand);

  FrameGrids& grids_;
  AnalysisResult result_;
  PassWorkers workers_;
  std::unique_ptr<Ext[]> quotients_;  // one per cell, for the frame mean
};

}  // namespace earsight
