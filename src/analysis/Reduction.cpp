/*
 * Runs the analysis steps in order over grids shared with the owner and gathers the outcome in one
 * result_ that each pass reuses. Run resets the status fields, calls the steps and turns an
 * AppError into fields of the result. Each step calls Begin before its work and Complete after it,
 * so endedAt names a step that threw while completed lacks its bit. Brightness feeds the gradient,
 * and the gradient feeds the bands, so that order is fixed.
 */
#include "Reduction.h"

#include <QString>

#include "BandExtremes.h"
#include "Bands.h"
#include "Brightness.h"
#include "ColumnWeights.h"
#include "Gradient.h"
#include "HalfMeans.h"
#include "core/Errors.h"

namespace earsight {

namespace {

// Copies one grid row into the fixed chart array. MaxX is the last column index, so 351 gives 352
// points and -1 gives none.
void TakeProfile(ChartProfile& profile, const ValueGrid& grid, int32_t MaxX, int32_t row) {
  profile.count = MaxX >= 0 ? MaxX + 1 : 0;
  for (int32_t x = 0; x < profile.count; ++x) profile.value[x] = grid[x][row];
}

}  // namespace

Reduction::Reduction(FrameGrids& grids, unsigned workers)
    : grids_(grids), workers_(workers), quotients_(new Ext[ValueGrid::kColumns * ValueGrid::kRows]) {
  // The result points at the live grids instead of copying them, so the grids must outlive it and
  // the next pass overwrites what a reader sees there.
  result_.GradMag = &grids_.GradMag;
  result_.Bands = &grids_.Bands;
}

const AnalysisResult& Reduction::AnalyseFrame(int mode) {
  return Run(mode, [this, mode] { RunSteps(mode); });
}

const AnalysisResult& Reduction::RunStep(AnalysisStep step) {
  return Run(-1, [this, step] {
    if (step == AnalysisStep::Gradient) ComputeGradient();
    if (step == AnalysisStep::BandProfile) ComputeBands();
  });
}

// Profiles, means and extremes are not cleared here and may still hold an earlier pass's values; a
// reader has to check the completed bits before using them.
template <typename Steps>
const AnalysisResult& Reduction::Run(int mode, Steps steps) {
  result_.mode = mode;
  result_.MaxX = grids_.MaxX;
  result_.MaxY = grids_.MaxY;
  result_.completed = 0;
  result_.error.clear();
  result_.exception = nullptr;
  result_.tramWeights.reset();
  try {
    steps();
    result_.endedAt = AnalysisStep::Done;
  } catch (const AppError& e) {
    result_.error.assign(e.what());
    // Keeps the exception object itself, so that a reader can rethrow it with its original type.
    result_.exception = std::current_exception();
  }
  result_.BandCount = grids_.BandCount;
  result_.BandHeight = grids_.BandHeight;
  return result_;
}

void Reduction::RunSteps(int mode) {
  const int32_t MaxX = grids_.MaxX, MaxY = grids_.MaxY;
  Begin(AnalysisStep::FrameSize);
  // MaxX and MaxY are last indices, hence >=: a MaxX equal to kColumns would already be one column
  // too many. The check has to come before the first step that touches a grid.
  if (MaxX >= FrameGrid<double>::kColumns || MaxY >= FrameGrid<double>::kRows) {
    throw AppError(QStringLiteral("The frame of %1 x %2 pixels is larger than the analysis grid of %3 x %4")
                       .arg(MaxX + 1)
                       .arg(MaxY + 1)
                       .arg(FrameGrid<double>::kColumns)
                       .arg(FrameGrid<double>::kRows));
  }
  Complete(AnalysisStep::FrameSize);

  Begin(AnalysisStep::Brightness);
  const double M = FrameMean(grids_.Pixels, MaxX, MaxY, &workers_, quotients_.get());
  NormaliseBrightness(grids_.Pixels, MaxX, MaxY, M, grids_.Bright, &workers_);
  Complete(AnalysisStep::Brightness);

  Begin(AnalysisStep::BrightnessProfile);
  TakeProfile(result_.brightnessProfile, grids_.Bright, MaxX, MaxY / 2);
  Complete(AnalysisStep::BrightnessProfile);

  switch (mode) {
    case 0:
      TakeHalfMeans(grids_.Bright);
      break;
    case 1:
      ComputeGradient();
      TakeHalfMeans(grids_.GradMag);
      break;
    case 2: {
      ComputeGradient();
      ComputeBands();
      TakeBandExtremes(4, 4);
      // The weights follow the column of band 4's maximum. With MaxX 351 and MaxCol 100, left is
      // 251 * 1.001 = 251.251 and right is 100.1.
      const ColumnWeights weights = WeightsOfColumn(MaxX, result_.extremes[4].MaxCol);
      result_.tramWeights = TramWeights{weights.left, weights.right};
      break;
    }
    case 3:
      ComputeGradient();
      ComputeBands();
      TakeBandExtremes(1, kBandCount);
      break;
    default:
      break;  // no mode selected: the pass ends with the brightness profile
  }
}

void Reduction::TakeHalfMeans(const ValueGrid& grid) {
  Begin(AnalysisStep::HalfMeans);
  HalfMeans(grid, grids_.MaxX, grids_.MaxY, result_.LeftMean, result_.RightMean, &workers_);
  result_.tramWeights = TramWeights{result_.LeftMean, result_.RightMean};
  Complete(AnalysisStep::HalfMeans);
}

void Reduction::ComputeGradient() {
  Begin(AnalysisStep::Gradient);
  // On a frame of one brightness this throws, so neither the profile nor the completed bit below
  // is set.
  ComputeGradientGrids(grids_.Bright, grids_.MaxX, grids_.MaxY, grids_.GradX, grids_.GradY, grids_.GradMag,
                       &workers_);
  TakeProfile(result_.gradientProfile, grids_.GradMag, grids_.MaxX, grids_.MaxY / 2);
  Complete(AnalysisStep::Gradient);
}

void Reduction::ComputeBands() {
  Begin(AnalysisStep::BandProfile);
  ComputeBandProfile(grids_.GradX, grids_.MaxX, grids_.MaxY, grids_.BandCount, grids_.BandHeight, grids_.Bands,
                     &workers_);
  // Bands is indexed by band number from 1, so a BandCount of 7 charts band 3.
  TakeProfile(result_.bandProfile, grids_.Bands, grids_.MaxX, grids_.BandCount / 2);
  Complete(AnalysisStep::BandProfile);
}

void Reduction::TakeBandExtremes(int32_t firstBand, int32_t lastBand) {
  Begin(AnalysisStep::BandExtremes);
  for (int32_t k = firstBand; k <= lastBand; ++k) result_.extremes[k] = BandExtremes(grids_.Bands, grids_.MaxX, k);
  Complete(AnalysisStep::BandExtremes);
}

}  // namespace earsight
