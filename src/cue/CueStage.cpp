/*
 * Sends a pass to one sound path: weights, if present, go to the balance before mode 3 is
 * considered.
 */
#include "CueStage.h"

namespace earsight {

CueStage::CueStage(Balance& balance) : balance_(balance) {}

void CueStage::Apply(const AnalysisResult& result) {
  if (result.Failed()) return;
  if (result.tramWeights) {
    balance_.SetBalance(result.tramWeights->left, result.tramWeights->right);
  } else if (result.mode == 3 && BirdSweep) {
    BirdSweep(result);
  }
}

}  // namespace earsight
