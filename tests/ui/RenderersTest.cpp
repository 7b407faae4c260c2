// The main window's grey images of a result: each painted pixel is the exact
// truncation of 255 times its value.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/AnalysisRig.h"
#include "ui/Renderers.h"

namespace earsight::testing {
namespace {

// Trunc(255 v) must be exact: for many k the double nearest to k / 255 lies just
// below it, where 255 v in double precision rounds up onto k.
TEST(GreyLevel, IsTheTruncationOfTheExactProduct) {
  struct Case {
    double v;
    int grey;
  };
  const Case cases[] = {
      {0.0, 0},
      {1.0, 255},
      {0.5, 127},
      {0x1.fffffffffffffp-1, 254},  // just below 1
      {0x1.e3e3e3e3e3e3ep-1, 240},  // the double nearest 241 / 255, below it
      {0x1.f7f7f7f7f7f7fp-1, 250},  // the double nearest 251 / 255, below it
      {0x1.e3e3e3e3e3e3fp-1, 241},  // the next double up reaches 241
      {0.2, 51},                    // the double nearest 0.2 lies above it
  };
  for (const Case& c : cases) EXPECT_EQ(GreyLevel(c.v), c.grey) << std::hexfloat << c.v;
}

TEST(DrawGradient, PaintsGreyOverTheFrameAreaAndMarksItOnce) {
  AnalysisRig rig;
  auto& grid = rig.unit->GradMag;
  grid[0][0] = 0.0;
  grid[1][0] = 1.0;
  grid[0][1] = 0x1.e3e3e3e3e3e3ep-1;
  grid[1][1] = 0.5;
  rig.panel.canvas.TakeDirty();
  DrawGradient(grid, 1, 1, rig.panel.canvas);
  EXPECT_EQ(rig.panel.canvas.Pixel(0, 300), 0u);
  EXPECT_EQ(rig.panel.canvas.Pixel(1, 300), 255u * 65793u);
  EXPECT_EQ(rig.panel.canvas.Pixel(0, 301), 240u * 65793u);
  EXPECT_EQ(rig.panel.canvas.Pixel(1, 301), 127u * 65793u);
  EXPECT_EQ(rig.panel.canvas.Pixel(2, 300), Canvas::FromQRgb(qRgb(240, 240, 240)));  // beyond the frame
  EXPECT_EQ(rig.panel.canvas.TakeDirty(), QRect(0, 300, 2, 2));
}

TEST(DrawBands, StripsRepeatTheProfileAndSharedRowsShowTheLowerBand) {
  AnalysisRig rig;
  auto& bands = rig.unit->Bands;
  for (int x = 0; x <= 351; ++x)
    for (int k = 1; k <= 7; ++k) bands[x][k] = (k * 30 + x % 5) / 255.0 + 1e-9;  // grey k * 30 + x % 5
  rig.panel.canvas.TakeDirty();
  DrawBands(bands, 7, 41, 351, rig.panel.canvas);
  auto grey = [](int g) { return static_cast<uint32_t>(g) * 65793u; };
  EXPECT_EQ(rig.panel.canvas.Pixel(370, 300), grey(30));
  EXPECT_EQ(rig.panel.canvas.Pixel(370 + 7, 340), grey(32));
  // Window rows 341, 382, ..., 546 are shared: bands 2 to 7 show there.
  for (int k = 2; k <= 7; ++k) EXPECT_EQ(rig.panel.canvas.Pixel(370 + 351, 300 + (k - 1) * 41), grey(k * 30 + 1)) << k;
  EXPECT_EQ(rig.panel.canvas.Pixel(370, 587), grey(210));
  EXPECT_EQ(rig.panel.canvas.Pixel(370, 588), Canvas::FromQRgb(qRgb(240, 240, 240)));  // below band 7
  EXPECT_EQ(rig.panel.canvas.Pixel(369, 300), Canvas::FromQRgb(qRgb(240, 240, 240)));  // left of the strips
  EXPECT_EQ(rig.panel.canvas.TakeDirty(), QRect(370, 300, 352, 288));
}

TEST(Reference, GreyLevelEqualsTheExtendedTruncation) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto check = [](double v) {
    ASSERT_EQ(GreyLevel(v), static_cast<int>(std::trunc(255.0L * v))) << std::hexfloat << v;
  };
  for (int i = 0; i < 200000; ++i) check(unit(random));
  // Around every k / 255, where the rounding of the product matters.
  for (int k = 1; k <= 255; ++k) {
    double v = k / 255.0;
    for (int step = 0; step < 8; ++step) v = std::nextafter(v, 0.0);
    for (int step = 0; step < 16 && v <= 1.0; ++step, v = std::nextafter(v, 2.0)) check(v);
  }
}

}  // namespace
}  // namespace earsight::testing
