// The analysis pass on the bundled 352 x 288 street frame: per mode, bare (no
// drawing, series or sound: what the analysis core computes), each routine
// alone, and the window's painting of a result.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <memory>

#include "acquisition/BitmapFile.h"
#include "acquisition/MainPanel.h"
#include "acquisition/PixelReadout.h"
#include "acquisition/Unit1State.h"
#include "analysis/BandExtremes.h"
#include "analysis/Bands.h"
#include "analysis/Brightness.h"
#include "analysis/Gradient.h"
#include "analysis/HalfMeans.h"
#include "analysis/Reduction.h"
#include "ui/AnalysisPresenter.h"
#include "ui/Renderers.h"

namespace earsight {
namespace {

const QString kStreetFrame = QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/08.05.2007 - 17.33.19.bmp");

// One program state for all benchmarks, with the street frame read out and one
// mode-3 pass done, so that every grid holds what a routine alone expects.
struct Bench {
  std::unique_ptr<Unit1State> unit = std::make_unique<Unit1State>();
  MainPanel panel;
  Reduction reduction{*unit};
  AnalysisPresenter presenter{panel};

  Bench() { Load(kStreetFrame, QRect()); }

  void Load(const QString& path, const QRect& cut) {
    const QImage image = LoadBitmapFile(path);
    unit->FrameBitmap = cut.isNull() ? image : image.copy(cut);
    LoadPixels(*unit, panel.canvas);
    reduction.AnalyseFrame(3);
  }
};

Bench& State() {
  static Bench bench;
  return bench;
}

void BM_AnalysisPass(benchmark::State& s) {
  Bench& b = State();
  const int mode = static_cast<int>(s.range(0));
  for (auto _ : s) benchmark::DoNotOptimize(b.reduction.AnalyseFrame(mode).endedAt);
  b.reduction.AnalyseFrame(3);
}
BENCHMARK(BM_AnalysisPass)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The same pass on a photograph (a 352 x 288 cut of a portrait shipped by
// python-matplotlib-data): no step of the pass depends on the picture, so this
// should cost what the drawn street costs.
void BM_AnalysisPassPhoto(benchmark::State& s) {
  const QString photo = QStringLiteral("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg");
  if (!QFile::exists(photo)) {
    s.SkipWithError("the photograph is not installed (python-matplotlib-data)");
    return;
  }
  Bench& b = State();
  b.Load(photo, QRect(80, 150, 352, 288));
  const int mode = static_cast<int>(s.range(0));
  for (auto _ : s) benchmark::DoNotOptimize(b.reduction.AnalyseFrame(mode).endedAt);
  b.Load(kStreetFrame, QRect());  // back to the street frame for the other benchmarks
}
BENCHMARK(BM_AnalysisPassPhoto)->Arg(3)->Unit(benchmark::kMicrosecond);

// What the main window does with a mode-3 result: both grey images and three series.
void BM_ShowResult(benchmark::State& s) {
  Bench& b = State();
  const AnalysisResult& result = b.reduction.AnalyseFrame(3);
  for (auto _ : s) {
    b.presenter.Show(result);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ShowResult)->Unit(benchmark::kMicrosecond);

void BM_FrameMean(benchmark::State& s) {
  Bench& b = State();
  for (auto _ : s) benchmark::DoNotOptimize(FrameMean(b.unit->Pixels, b.unit->MaxX, b.unit->MaxY));
}
BENCHMARK(BM_FrameMean)->Unit(benchmark::kMicrosecond);

void BM_NormaliseBrightness(benchmark::State& s) {
  Bench& b = State();
  const double M = FrameMean(b.unit->Pixels, b.unit->MaxX, b.unit->MaxY);
  for (auto _ : s) {
    NormaliseBrightness(b.unit->Pixels, b.unit->MaxX, b.unit->MaxY, M, b.unit->Bright);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NormaliseBrightness)->Unit(benchmark::kMicrosecond);

void BM_HalfMeans(benchmark::State& s) {
  Bench& b = State();
  double left = 0, right = 0;
  for (auto _ : s) {
    HalfMeans(b.unit->Bright, b.unit->MaxX, b.unit->MaxY, left, right);
    benchmark::DoNotOptimize(left);
    benchmark::DoNotOptimize(right);
  }
}
BENCHMARK(BM_HalfMeans)->Unit(benchmark::kMicrosecond);

void BM_ComputeGradientGrids(benchmark::State& s) {
  Bench& b = State();
  Unit1State& u = *b.unit;
  for (auto _ : s) {
    ComputeGradientGrids(u.Bright, u.MaxX, u.MaxY, u.GradX, u.GradY, u.GradMag);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComputeGradientGrids)->Unit(benchmark::kMicrosecond);

void BM_DrawGradient(benchmark::State& s) {
  Bench& b = State();
  for (auto _ : s) {
    DrawGradient(b.unit->GradMag, b.unit->MaxX, b.unit->MaxY, b.panel.canvas);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawGradient)->Unit(benchmark::kMicrosecond);

void BM_ComputeBandProfile(benchmark::State& s) {
  Bench& b = State();
  Unit1State& u = *b.unit;
  for (auto _ : s) {
    ComputeBandProfile(u.GradX, u.MaxX, u.MaxY, u.BandCount, u.BandHeight, u.Bands);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComputeBandProfile)->Unit(benchmark::kMicrosecond);

void BM_DrawBands(benchmark::State& s) {
  Bench& b = State();
  for (auto _ : s) {
    DrawBands(b.unit->Bands, b.unit->BandCount, b.unit->BandHeight, b.unit->MaxX, b.panel.canvas);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawBands)->Unit(benchmark::kMicrosecond);

void BM_BandExtremes(benchmark::State& s) {
  Bench& b = State();
  for (auto _ : s) benchmark::DoNotOptimize(BandExtremes(b.unit->Bands, b.unit->MaxX, 4));
}
BENCHMARK(BM_BandExtremes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace earsight

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
