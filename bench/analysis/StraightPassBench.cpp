// The mode-3 pass as the program runs it (its per-cell work shared between two
// threads) beside the same operations written straight on one core, in the
// processor's long double and in the portable extended type, on the street
// frame. Goals on a 2-core machine: the pass at most half the straight native
// time; the portable type at most 8 times the native one. Also the frame mean's
// chain of additions alone: each rounds to double before the next may start, in
// the frame's order, so no second core can shorten it, and every later step
// needs its result; the pass cannot be faster than this chain plus half of the
// rest.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "acquisition/BitmapFile.h"
#include "acquisition/MainPanel.h"
#include "acquisition/PixelReadout.h"
#include "acquisition/Unit1State.h"
#include "analysis/Reduction.h"
#include "core/Extended.h"

namespace earsight {
namespace {

struct Frame {
  std::unique_ptr<Unit1State> unit = std::make_unique<Unit1State>();
  MainPanel panel;

  Frame() {
    unit->FrameBitmap = LoadBitmapFile(QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/08.05.2007 - 17.33.19.bmp"));
    LoadPixels(*unit, panel.canvas);
  }
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

// Mean, brightness, gradient, bands and their extremes in plain loops, every
// value evaluated in T and rounded to double where the pass stores it.
template <typename T>
int32_t StraightModeThree(FrameGrids& g) {
  const int32_t MaxX = g.MaxX, MaxY = g.MaxY;
  double M = 0;
  for (int32_t y = 0; y <= MaxY; ++y)
    for (int32_t x = 0; x <= MaxX; ++x) M = static_cast<double>(M + (T(g.Pixels[x][y]) / T(MaxX + 1)) / T(MaxY + 1));
  for (int32_t x = 0; x <= MaxX; ++x)
    for (int32_t y = 0; y <= MaxY; ++y) g.Bright[x][y] = static_cast<double>(T(g.Pixels[x][y]) / T(M));
  double largest = 0;
  for (int32_t x = 0; x <= MaxX; ++x) {
    const int32_t from = x < MaxX ? x : x - 1;
    for (int32_t y = 0; y <= MaxY; ++y) {
      g.GradX[x][y] = static_cast<double>(T(g.Bright[from + 1][y]) - T(g.Bright[from][y]));
      const int32_t row = y < MaxY ? y : y - 1;
      g.GradY[x][y] = static_cast<double>(T(g.Bright[x][row + 1]) - T(g.Bright[x][row]));
      const T dx = g.GradX[x][y], dy = g.GradY[x][y];
      g.GradMag[x][y] = static_cast<double>(Sqrt(dx * dx + dy * dy));
      if (g.GradMag[x][y] > largest) largest = g.GradMag[x][y];
    }
  }
  for (int32_t x = 0; x <= MaxX; ++x)
    for (int32_t y = 0; y <= MaxY; ++y) g.GradMag[x][y] = static_cast<double>(T(g.GradMag[x][y]) / T(largest));
  const int32_t height = MaxY / 7;
  double Max = 0, Min = 0;
  for (int32_t k = 1; k <= 7; ++k) {
    for (int32_t x = 0; x <= MaxX; ++x) {
      double sum = 0;
      for (int32_t y = (k - 1) * height; y <= k * height; ++y) sum = static_cast<double>(sum + T(g.GradX[x][y]) / T(height));
      g.Bands[x][k] = sum;
      if (sum > Max) Max = sum;
      if (sum < Min) Min = sum;
    }
  }
  int32_t columns = 0;
  for (int32_t k = 1; k <= 7; ++k) {
    int32_t maxCol = 0;
    for (int32_t x = 0; x <= MaxX; ++x) {
      g.Bands[x][k] = static_cast<double>((T(g.Bands[x][k]) - T(Min)) / (T(Max) - T(Min)));
      if (g.Bands[x][k] > g.Bands[maxCol][k]) maxCol = x;
    }
    columns += maxCol;
  }
  return columns;
}

#if LDBL_MANT_DIG == 64
void BM_FrameMeanChainOneCore(benchmark::State& s) {
  Frame& frame = TheFrame();
  const FrameGrids& g = *frame.unit;
  std::vector<long double> quotients;
  for (int32_t y = 0; y <= g.MaxY; ++y)
    for (int32_t x = 0; x <= g.MaxX; ++x)
      quotients.push_back((static_cast<long double>(g.Pixels[x][y]) / (g.MaxX + 1)) / (g.MaxY + 1));
  for (auto _ : s) {
    double M = 0;
    for (const long double q : quotients) M = static_cast<double>(M + q);
    benchmark::DoNotOptimize(M);
  }
}
BENCHMARK(BM_FrameMeanChainOneCore)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

void BM_ModeThreePass(benchmark::State& s) {
  Frame& frame = TheFrame();
  Reduction reduction(*frame.unit);
  for (auto _ : s) benchmark::DoNotOptimize(reduction.AnalyseFrame(3).endedAt);
}
BENCHMARK(BM_ModeThreePass)->Unit(benchmark::kMicrosecond)->UseRealTime();

#if LDBL_MANT_DIG == 64
void BM_StraightNativeOneCore(benchmark::State& s) {
  Frame& frame = TheFrame();
  for (auto _ : s) benchmark::DoNotOptimize(StraightModeThree<long double>(*frame.unit));
}
BENCHMARK(BM_StraightNativeOneCore)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

void BM_StraightPortableOneCore(benchmark::State& s) {
  Frame& frame = TheFrame();
  for (auto _ : s) benchmark::DoNotOptimize(StraightModeThree<PortableExtended>(*frame.unit));
}
BENCHMARK(BM_StraightPortableOneCore)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace earsight
