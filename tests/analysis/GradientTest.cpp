/*
 * Checks the gradient step against grids worked out by hand: forward differences along x and y, a
 * magnitude divided by its maximum, the image drawn from canvas row 300 down, and the middle-row
 * profile in Series2. RunGradient loads the rig's unit and runs the step; the tests then read the
 * results from the same unit and panel. Later tests cover frames with no contrast, no cells, or
 * too few columns or rows. RunGradient refills the grids itself, so a test that wants to see the
 * series left alone must mark it before the call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AnalysisRig.h"
#include "acquisition/PixelReadout.h"
#include "analysis/Gradient.h"
#include "core/Errors.h"

namespace earsight::testing {
namespace {

// Runs the gradient step on a Bright set cell by cell, with every cell outside
// the frame marked, so that writes beyond the extent show.
template <typename BrightOf>
void RunGradient(AnalysisRig& rig, int MaxX, int MaxY, BrightOf bright) {
  FillGrid(rig.unit->Bright, kSentinel);
  FillGrid(rig.unit->GradX, kSentinel);
  FillGrid(rig.unit->GradY, kSentinel);
  FillGrid(rig.unit->GradMag, kSentinel);
  // MaxX and MaxY are the last valid indices, not sizes: 351 means 352 columns, and -1 makes the
  // fill loop below run zero times.
  rig.unit->MaxX = MaxX;
  rig.unit->MaxY = MaxY;
  for (int x = 0; x <= MaxX; ++x)
    for (int y = 0; y <= MaxY; ++y) rig.unit->Bright[x][y] = bright(x, y);
  rig.ComputeGradient();
}

// A cell counts as outside when either index is past its maximum, so the scan covers the grid's
// whole capacity, not just the frame.
bool OutsideUnchanged(const ValueGrid& grid, int MaxX, int MaxY) {
  for (int x = 0; x < ValueGrid::kColumns; ++x)
    for (int y = 0; y < ValueGrid::kRows; ++y)
      if ((x > MaxX || y > MaxY) && grid[x][y] != kSentinel) return false;
  return true;
}

TEST(ComputeGradient, EvenSlopeAlongXGivesAWhiteImageAndAFlatProfile) {
  AnalysisRig rig;
  RunGradient(rig, 351, 287, [](int x, int) { return 2.0 + 3.0 * x; });
  for (int x = 0; x <= 351; ++x) {
    for (int y = 0; y <= 287; ++y) {
      ASSERT_EQ(rig.unit->GradX[x][y], 3.0) << x << "," << y;  // column 351 copied from 350
      ASSERT_EQ(rig.unit->GradY[x][y], 0.0) << x << "," << y;
      ASSERT_EQ(rig.unit->GradMag[x][y], 1.0) << x << "," << y;
      // 65793 is 0x010101, so multiplying by it copies one grey level into all three colour bytes;
      // 255 gives white.
      ASSERT_EQ(rig.panel.canvas.Pixel(x, 300 + y), 255u * 65793u) << x << "," << y;
    }
  }
  ASSERT_EQ(rig.panel.Series2.Count(), 352);
  for (int x = 0; x <= 351; ++x) EXPECT_EQ(rig.panel.Series2.Points()[x], QPointF(x, 1.0));
  EXPECT_TRUE(OutsideUnchanged(rig.unit->GradX, 351, 287));
  EXPECT_TRUE(OutsideUnchanged(rig.unit->GradY, 351, 287));
  EXPECT_TRUE(OutsideUnchanged(rig.unit->GradMag, 351, 287));
}

TEST(ComputeGradient, EvenSlopeAlongYCopiesTheLastRow) {
  AnalysisRig rig;
  // The slope is -2 but the magnitude is 2, and 2 / 2 = 1: the sign is lost before scaling.
  RunGradient(rig, 9, 6, [](int, int y) { return 5.0 - 2.0 * y; });
  for (int x = 0; x <= 9; ++x) {
    for (int y = 0; y <= 6; ++y) {
      EXPECT_EQ(rig.unit->GradX[x][y], 0.0);
      EXPECT_EQ(rig.unit->GradY[x][y], -2.0);  // row 6 copied from row 5
      EXPECT_EQ(rig.unit->GradMag[x][y], 1.0);
      EXPECT_EQ(rig.panel.canvas.Pixel(x, 300 + y), 255u * 65793u);  // an odd row count: the last row alone
    }
  }
  // The image covers columns 0 to 9 and rows 300 to 306, so these two pixels just past its edges
  // must keep the background grey.
  EXPECT_EQ(rig.panel.canvas.Pixel(0, 307), Canvas::FromQRgb(qRgb(240, 240, 240)));
  EXPECT_EQ(rig.panel.canvas.Pixel(10, 300), Canvas::FromQRgb(qRgb(240, 240, 240)));
  EXPECT_TRUE(OutsideUnchanged(rig.unit->GradY, 9, 6));
}

TEST(ComputeGradient, OneBrightCellPeaksAtOneWithItsNeighboursAtOneOverRootTwo) {
  AnalysisRig rig;
  RunGradient(rig, 20, 15, [](int x, int y) { return x == 8 && y == 5 ? 3.0 : 1.0; });
  const ValueGrid& gx = rig.unit->GradX;
  const ValueGrid& gy = rig.unit->GradY;
  const ValueGrid& mag = rig.unit->GradMag;
  for (int x = 0; x <= 20; ++x) {
    for (int y = 0; y <= 15; ++y) {
      // Each difference is next cell minus this one, so the bright cell shows twice per axis: 3 -
      // 1 = 2 in the cell before it and 1 - 3 = -2 in the cell itself. Both axes meet at (8,5),
      // giving the maximum sqrt(4 + 4) = 2 sqrt 2.
      const bool xCell = (x == 7 || x == 8) && y == 5, yCell = x == 8 && (y == 4 || y == 5);
      EXPECT_EQ(gx[x][y] != 0, xCell) << x << "," << y;
      EXPECT_EQ(gy[x][y] != 0, yCell) << x << "," << y;
      if (!xCell && !yCell) EXPECT_EQ(mag[x][y], 0.0) << x << "," << y;
    }
  }
  EXPECT_EQ(gx[7][5], 2.0);
  EXPECT_EQ(gx[8][5], -2.0);
  EXPECT_EQ(mag[8][5], 1.0);
  // 2 / (2 sqrt 2 rounded to double): one step below the double nearest 1 / sqrt 2.
  EXPECT_EQ(mag[7][5], 0x1.6a09e667f3bccp-1);
  EXPECT_EQ(mag[8][4], 0x1.6a09e667f3bccp-1);
  // Drawn as Trunc(255 v): 255 / sqrt 2 = 180.3...
  EXPECT_EQ(rig.panel.canvas.Pixel(7, 305), 180u * 65793u);
  EXPECT_EQ(rig.panel.canvas.Pixel(8, 305), 255u * 65793u);
  EXPECT_EQ(rig.panel.canvas.Pixel(0, 300), 0u);
  EXPECT_EQ(rig.panel.Series2.Points()[8].y(), mag[8][7]);  // middle row 15 / 2 = 7
}

TEST(ComputeGradient, EveryCellSharingTheMaximumBecomesExactlyOne) {
  AnalysisRig rig;
  // A checkerboard: every cell has the same magnitude except along the copies.
  RunGradient(rig, 11, 7, [](int x, int y) { return (x + y) % 2 ? 0.1 : 0.7; });
  // Exact equality holds because a number divided by itself is exactly 1; multiplying by a rounded
  // reciprocal of the maximum could miss it by a bit.
  for (int x = 0; x <= 11; ++x)
    for (int y = 0; y <= 7; ++y) EXPECT_EQ(rig.unit->GradMag[x][y], 1.0) << x << "," << y;
}

// Every value is formed at extended precision and rounded once: a difference
// whose double-precision result would differ shows it.
TEST(ComputeGradient, DifferencesAreRoundedOnceFromExtendedPrecision) {
  AnalysisRig rig;
  const double b = 0x1.0000000000001p-54;  // 2^-54 (1 + 2^-52)
  RunGradient(rig, 1, 1, [b](int x, int) { return x == 0 ? b : 1.0; });
  // 1 - b rounds to 1 - 2^-54 at extended precision, a tie that goes to 1;
  // one correct rounding of the exact difference would give 1 - 2^-53.
  EXPECT_EQ(rig.unit->GradX[0][0], 1.0);
  // Doubles just below 1 are 2^-53 apart and b is slightly more than half of that, so the plain
  // double subtraction rounds down to 1 - 2^-53.
  EXPECT_NE(rig.unit->GradX[0][0], 1.0 - b);
}

TEST(ComputeGradient, UniformBrightnessIsAnInvalidOperationThatDrawsNothing) {
  AnalysisRig rig;
  rig.panel.Series2.Append(-7, -7);
  const uint32_t before = rig.panel.canvas.Pixel(10, 310);
  try {
    RunGradient(rig, 351, 287, [](int, int) { return 0x1.fffffffffd39bp-1; });
    // FAIL returns from the test, so the checks after the handler run only once the error was
    // thrown.
    FAIL() << "no error";
  } catch (const FloatError& e) {
    EXPECT_STREQ(e.what(), "Invalid floating point operation");
  }
  // Zeros in place of the sentinel show that the magnitudes were written before the failure, which
  // comes from scaling 0 by a maximum of 0.
  for (int x = 0; x <= 351; ++x)
    for (int y = 0; y <= 287; ++y) ASSERT_EQ(rig.unit->GradMag[x][y], 0.0);
  EXPECT_EQ(rig.panel.canvas.Pixel(10, 310), before);
  EXPECT_TRUE(rig.panel.canvas.TakeDirty().isEmpty());
  EXPECT_TRUE(AnalysisRig::IsMarked(rig.panel.Series2));
}

TEST(ComputeGradient, EmptyFrameComputesNothingAndEmptiesItsSeries) {
  AnalysisRig rig;
  rig.panel.Series2.Append(1, 1);
  RunGradient(rig, -1, -1, [](int, int) { return 0.0; });
  EXPECT_EQ(rig.panel.Series2.Count(), 0);
  EXPECT_TRUE(GridIs(rig.unit->GradMag, kSentinel));
  EXPECT_TRUE(GridIs(rig.unit->GradX, kSentinel));
}

TEST(ComputeGradient, AFrameOfOneColumnOrOneRowIsRefusedBeforeAnyRead) {
  // The pair -1, 5 has rows but no columns and is refused, unlike the wholly empty -1, -1 above.
  for (const auto& [MaxX, MaxY] : {std::pair{0, 0}, {0, 287}, {351, 0}, {-1, 5}}) {
    AnalysisRig rig;
    rig.panel.Series2.Append(-7, -7);
    try {
      RunGradient(rig, MaxX, MaxY, [](int x, int y) { return 1.0 + x + y; });
      // ADD_FAILURE records the failure and carries on, so the remaining sizes are still tried.
      ADD_FAILURE() << MaxX << "," << MaxY << ": no error";
    } catch (const FloatError&) {
      ADD_FAILURE() << "a floating-point error instead of the size error";
    } catch (const AppError& e) {
      EXPECT_NE(std::string(e.what()).find("at least 2 columns and 2 rows"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(GridIs(rig.unit->GradX, kSentinel));
    EXPECT_TRUE(GridIs(rig.unit->GradMag, kSentinel));
    EXPECT_TRUE(AnalysisRig::IsMarked(rig.panel.Series2));
  }
}

}  // namespace
}  // namespace earsight::testing
