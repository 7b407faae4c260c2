// The analysis pass on the bundled 352 x 288 street frame: per mode (drawing and
// series included, the bird sweep left out), and each routine alone.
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
#include "analysis/PlotProfile.h"
#include "analysis/Reduction.h"
#include "analysis/Renderers.h"
#include "cue/Balance.h"
#include "platform/WaveVolume.h"

namespace earsight {
namespace {

// One program state for all benchmarks, with the street frame read out and one
// mode-3 pass done, so that every grid holds what a routine alone expects.
struct Bench {
  std::unique_ptr<Unit1State> unit = std::make_unique<Unit1State>();
  MainPanel panel;
  WaveVolume volume;
  Balance balance{volume, panel.ScrollBar1, panel.DDSpinEdit1};
  ReductionState state;
  Reduction reduction{*unit, panel, state, balance};

  Bench() {
    panel.ScrollBar1.OnChange = [this] { balance.ScrollBar1Change(); };
    unit->FrameBitmap = LoadBitmapFile(QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/08.05.2007 - 17.33.19.bmp"));
    LoadPixels(*unit, panel.canvas);
    panel.ComboBox1.SetItemIndex(3);
    reduction.AnalyseFrame();
  }
};

Bench& State() {
  static Bench bench;
  return bench;
}

void BM_AnalyseFrame(benchmark::State& s) {
  Bench& b = State();
  b.panel.ComboBox1.SetItemIndex(static_cast<int>(s.range(0)));
  for (auto _ : s) b.reduction.AnalyseFrame();
  b.panel.ComboBox1.SetItemIndex(3);
}
BENCHMARK(BM_AnalyseFrame)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The same pass on a photograph (a 352 x 288 cut of a portrait shipped by
// python-matplotlib-data): no step of the pass depends on the picture, so this
// should cost what the drawn street costs.
void BM_AnalyseFramePhoto(benchmark::State& s) {
  const QString photo = QStringLiteral("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg");
  if (!QFile::exists(photo)) {
    s.SkipWithError("the photograph is not installed (python-matplotlib-data)");
    return;
  }
  Bench& b = State();
  b.unit->FrameBitmap = LoadBitmapFile(photo).copy(80, 150, 352, 288);
  LoadPixels(*b.unit, b.panel.canvas);
  b.panel.ComboBox1.SetItemIndex(static_cast<int>(s.range(0)));
  for (auto _ : s) b.reduction.AnalyseFrame();
  // Back to the street frame for the other benchmarks.
  b.unit->FrameBitmap = LoadBitmapFile(QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/08.05.2007 - 17.33.19.bmp"));
  LoadPixels(*b.unit, b.panel.canvas);
  b.panel.ComboBox1.SetItemIndex(3);
  b.reduction.AnalyseFrame();
}
BENCHMARK(BM_AnalyseFramePhoto)->Arg(3)->Unit(benchmark::kMicrosecond);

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
  int32_t maxCol = 0, minCol = 0;
  for (auto _ : s) {
    b.panel.Series4.Clear();
    BandExtremes(b.unit->Bands, b.unit->MaxX, 4, maxCol, minCol, b.panel.Series4);
    benchmark::DoNotOptimize(maxCol);
  }
}
BENCHMARK(BM_BandExtremes)->Unit(benchmark::kMicrosecond);

void BM_PlotProfile(benchmark::State& s) {
  Bench& b = State();
  for (auto _ : s) PlotProfile(b.panel.Series2, b.unit->GradMag, b.unit->MaxX, b.unit->MaxY / 2);
}
BENCHMARK(BM_PlotProfile)->Unit(benchmark::kMicrosecond);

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
