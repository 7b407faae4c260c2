/*
 * Takes one frame through analysis, display and cueing, working on a Reduction that the caller
 * owns and must keep alive.
 */
#include "FramePass.h"

#include <exception>

namespace earsight {

FramePass::FramePass(Reduction& reduction, MainPanel& panel, Balance& balance)
    : reduction_(reduction), presenter_(panel), cues_(balance) {}

void FramePass::Run(int mode) {
  const AnalysisResult& result = reduction_.AnalyseFrame(mode);
  presenter_.Show(result);
  // The analysis hands its error over as a stored exception, which is why Show can still run
  // before it reaches the caller.
  if (result.Failed()) std::rethrow_exception(result.exception);
  cues_.Apply(result);
}

}  // namespace earsight
