/*
 * Runs one pass in fixed order: listeners get the result before a failure is rethrown, which skips
 * the cue.
 */
#include "FramePass.h"

#include <exception>

namespace earsight {

FramePass::FramePass(Reduction& reduction, Balance& balance) : reduction_(reduction), cues_(balance) {}

void FramePass::Run(int mode) {
  const AnalysisResult& result = reduction_.AnalyseFrame(mode);
  analysed.Tell(result);
  if (result.Failed()) std::rethrow_exception(result.exception);
  cues_.Apply(result);
}

}  // namespace earsight
