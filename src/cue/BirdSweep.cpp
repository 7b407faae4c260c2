#include "BirdSweep.h"

#include "analysis/ColumnWeights.h"
#include "core/Numerics.h"

namespace earsight {

namespace {

// A level times a profile value, at extended precision, to the nearest integer
// (ties to even); the field then limits it to its range.
double ScaledLevel(int32_t level, double value) {
  return static_cast<double>(RoundEvenChecked(static_cast<Ext>(level) * value));
}

}  // namespace

BirdSweep::BirdSweep(ReductionState& state, Balance& balance, GeneratorPanel& generator, Output output)
    : state_(state), balance_(balance), generator_(generator), output_(std::move(output)) {}

void BirdSweep::Run(const AnalysisResult& result) {
  // The first sweep may come before any cue preparation has opened the output;
  // open it here so that it is heard.
  if (output_.isOpen && !output_.isOpen() && output_.openAudio) output_.openAudio();
  // Only bands 1..7 exist; any other count would read outside the profile.
  if (state_.CurrentBand < 1 || state_.CurrentBand > kBandCount) state_.CurrentBand = 1;
  do {
    Band(result, state_.CurrentBand);
    state_.CurrentBand = state_.CurrentBand + 1;
    if (state_.CurrentBand > kBandCount) state_.CurrentBand = 1;
  } while (state_.CurrentBand != 1);
}

void BirdSweep::Band(const AnalysisResult& result, int32_t k) {
  const BandExtreme& extreme = result.extremes[k];
  bandStarted.Tell(k, extreme);
  BirdBand band;
  band.band = k;
  band.MaxCol = extreme.MaxCol;
  band.MinCol = extreme.MinCol;
  const ColumnWeights first = WeightsOfColumn(result.MaxX, band.MaxCol);
  balance_.BalanceLevels(first.left, first.right, band.L1, band.R1);
  const ColumnWeights second = WeightsOfColumn(result.MaxX, band.MinCol);
  balance_.BalanceLevels(second.left, second.right, band.L2, band.R2);

  generator_.se1LLev.SetValue(ScaledLevel(band.L1, extreme.maxValue));
  generator_.se1RLev.SetValue(ScaledLevel(band.R1, extreme.maxValue));
  generator_.se2LLev.SetValue(ScaledLevel(band.L2, extreme.minValue));
  generator_.se2RLev.SetValue(ScaledLevel(band.R2, extreme.minValue));
  generator_.seLfreq.SetValue(80.0 * k);
  generator_.seRfreq.SetValue(130.0 * k);
  if (output_.togglePlayback) output_.togglePlayback();

  band.se1LLev = ParameterValue(generator_.se1LLev);
  band.se1RLev = ParameterValue(generator_.se1RLev);
  band.se2LLev = ParameterValue(generator_.se2LLev);
  band.se2RLev = ParameterValue(generator_.se2RLev);
  band.seLfreq = ParameterValue(generator_.seLfreq);
  band.seRfreq = ParameterValue(generator_.seRfreq);
  bandPlayed.Tell(band);
}

}  // namespace earsight
