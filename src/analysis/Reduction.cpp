#include "Reduction.h"

#include <QString>

#include "BandExtremes.h"
#include "Bands.h"
#include "Brightness.h"
#include "ColumnWeights.h"
#include "Gradient.h"
#include "HalfMeans.h"
#include "PlotProfile.h"
#include "Renderers.h"
#include "platform/Errors.h"

namespace earsight {

Reduction::Reduction(Unit1State& unit, MainPanel& panel, ReductionState& state, Balance& balance)
    : unit_(unit), panel_(panel), state_(state), balance_(balance) {}

void Reduction::AnalyseFrame() {
  LeftMean.reset();
  RightMean.reset();
  const int32_t MaxX = unit_.MaxX, MaxY = unit_.MaxY;
  if (MaxX >= FrameGrid<double>::kColumns || MaxY >= FrameGrid<double>::kRows) {
    throw AppError(QStringLiteral("The frame of %1 x %2 pixels is larger than the analysis grid of %3 x %4")
                       .arg(MaxX + 1)
                       .arg(MaxY + 1)
                       .arg(FrameGrid<double>::kColumns)
                       .arg(FrameGrid<double>::kRows));
  }

  const double M = FrameMean(unit_.Pixels, MaxX, MaxY);
  NormaliseBrightness(unit_.Pixels, MaxX, MaxY, M, unit_.Bright);
  PlotProfile(panel_.Series1, unit_.Bright, MaxX, MaxY / 2);

  switch (panel_.AnalysisMode()) {
    case 0:
      TakeHalfMeans(unit_.Bright);
      break;
    case 1:
      ComputeGradient();
      TakeHalfMeans(unit_.GradMag);
      break;
    case 2: {
      ComputeGradient();
      ComputeBands();
      panel_.Series4.Clear();
      int32_t MaxCol = 0, MinCol = 0;
      BandExtremes(4, MaxCol, MinCol);
      const ColumnWeights weights = WeightsOfColumn(MaxX, MaxCol);
      balance_.SetBalance(weights.left, weights.right);
      break;
    }
    case 3:
      ComputeGradient();
      ComputeBands();
      if (BirdSweep) BirdSweep();
      break;
    default:
      break;  // no mode selected: the pass ends with the brightness profile
  }
}

void Reduction::TakeHalfMeans(const ValueGrid& grid) {
  double left = 0, right = 0;
  HalfMeans(grid, unit_.MaxX, unit_.MaxY, left, right);
  LeftMean = left;
  RightMean = right;
  balance_.SetBalance(left, right);
}

void Reduction::ComputeGradient() {
  ComputeGradientGrids(unit_.Bright, unit_.MaxX, unit_.MaxY, unit_.GradX, unit_.GradY, unit_.GradMag);
  DrawGradient(unit_.GradMag, unit_.MaxX, unit_.MaxY, panel_.canvas);
  PlotProfile(panel_.Series2, unit_.GradMag, unit_.MaxX, unit_.MaxY / 2);
}

void Reduction::ComputeBands() {
  ComputeBandProfile(unit_.GradX, unit_.MaxX, unit_.MaxY, unit_.BandCount, unit_.BandHeight, unit_.Bands);
  DrawBands(unit_.Bands, unit_.BandCount, unit_.BandHeight, unit_.MaxX, panel_.canvas);
  PlotProfile(panel_.Series3, unit_.Bands, unit_.MaxX, unit_.BandCount / 2);
}

void Reduction::BandExtremes(int32_t k, int32_t& MaxCol, int32_t& MinCol) {
  earsight::BandExtremes(unit_.Bands, unit_.MaxX, k, MaxCol, MinCol, panel_.Series4);
}

}  // namespace earsight
