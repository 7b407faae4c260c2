// The analysis core alone: this program links the analysis library, the pure
// core and GoogleTest, and nothing of the windows, the cues or the devices.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/AnalysisResult.h"
#include "analysis/BandExtremes.h"
#include "analysis/Reduction.h"
#include "core/Errors.h"
#include "core/FrameGrids.h"

namespace earsight {
namespace {

using PixelOf = std::function<int32_t(int x, int y)>;

// The reduction is built on the grids, so grids must stay declared before it: members are
// initialised in that order and destroyed in reverse.
struct Frame {
  std::unique_ptr<FrameGrids> grids = std::make_unique<FrameGrids>();
  Reduction reduction{*grids};

  // MaxX and MaxY are the last valid indices, not sizes, so 40 x 30 gives 39 and 29. Only cells
  // inside the frame are written; a smaller frame set later leaves the old pixels around it.
  // Nothing checks the extent here, so it must fit the grids' 353 x 289 cells.
  void Set(int width, int height, const PixelOf& pixel) {
    grids->MaxX = width - 1;
    grids->MaxY = height - 1;
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) grids->Pixels[x][y] = pixel(x, y);
  }
};

// 65793 is 65536 + 256 + 1, so a level from 0 to 255 is repeated in three bytes: Grey(128) is
// 8421504.
int32_t Grey(int level) { return level * 65793; }

std::vector<AnalysisStep> CompletedSteps(const AnalysisResult& result) {
  std::vector<AnalysisStep> steps;
  // Steps are collected in enumerator order, so the expected lists must follow it too. The loop
  // asks about Done as well, yet no expected list holds it: a finished pass shows Done in endedAt,
  // not as a completed step.
  for (int s = 0; s <= static_cast<int>(AnalysisStep::Done); ++s)
    if (result.Completed(static_cast<AnalysisStep>(s))) steps.push_back(static_cast<AnalysisStep>(s));
  return steps;
}

using enum AnalysisStep;

// Where a pass ends, why, and which parts it leaves: an error ends it at the
// failing step and keeps what the steps before computed.
struct EndCase {
  // Becomes part of the test's name, so GoogleTest needs it unique and made of letters, digits or
  // underscores.
  const char* name;
  int width, height;
  PixelOf pixel;
  int mode;
  AnalysisStep endedAt;
  std::string error;  // the message, or its beginning
  std::vector<AnalysisStep> completed;
};

class PassEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(PassEnd, EndsAtTheFailingStepKeepingTheStepsBefore) {
  const EndCase& c = GetParam();
  Frame frame;
  frame.Set(c.width, c.height, c.pixel);
  const AnalysisResult& result = frame.reduction.AnalyseFrame(c.mode);
  EXPECT_EQ(result.mode, c.mode);
  EXPECT_EQ(result.endedAt, c.endedAt);
  EXPECT_EQ(result.Failed(), c.endedAt != Done);
  // Comparing only a prefix lets a case give just the beginning of a message. An empty expectation
  // would match any text here, so the next check requires both to be empty or neither.
  EXPECT_EQ(result.error.substr(0, c.error.size()), c.error);
  EXPECT_EQ(result.error.empty(), c.error.empty());
  EXPECT_EQ(result.exception == nullptr, c.error.empty());
  EXPECT_EQ(CompletedSteps(result), c.completed);
  // Weights for the balance only from a completed tram pass.
  EXPECT_EQ(result.tramWeights.has_value(), c.endedAt == Done && c.mode >= 0 && c.mode <= 2);
}

const PixelOf kBlack = [](int, int) { return 0; };
const PixelOf kUniform = [](int, int) { return Grey(90); };
// GradX is not 0 at the first cell, so with a band height of 0 the first band term is a division
// by zero.
const PixelOf kColumnsRise = [](int x, int) { return Grey(20 + x); };
// Nothing changes along a row, so GradX is 0 and the same first band term becomes 0 / 0, an
// invalid operation instead.
const PixelOf kRowsRise = [](int, int y) { return Grey(20 + y); };
// Levels run from 40 to 156 and vary both ways, so no step meets a zero range. The remainder
// wraps: at (9, 10) the sum is 117, which gives level 40 again.
const PixelOf kStreet = [](int x, int y) { return Grey(40 + (x * y + 3 * x) % 117); };

INSTANTIATE_TEST_SUITE_P(
    Cases, PassEnd,
    ::testing::Values(
        EndCase{"BlackFrame", 32, 24, kBlack, 3, Brightness, "Invalid floating point operation", {FrameSize}},
        EndCase{"UniformContrast", 352, 288, kUniform, 1, Gradient, "Invalid floating point operation",
                {FrameSize, Brightness, BrightnessProfile}},
        EndCase{"UniformBirds", 352, 288, kUniform, 3, Gradient, "Invalid floating point operation",
                {FrameSize, Brightness, BrightnessProfile}},
        EndCase{"FiveRows", 30, 5, kColumnsRise, 2, BandProfile, "Floating point division by zero",
                {FrameSize, Brightness, BrightnessProfile, Gradient}},
        EndCase{"FourFlatRows", 30, 4, kRowsRise, 3, BandProfile, "Invalid floating point operation",
                {FrameSize, Brightness, BrightnessProfile, Gradient}},
        EndCase{"OneColumn", 1, 288, kRowsRise, 1, Gradient, "The frame is too small to analyse",
                {FrameSize, Brightness, BrightnessProfile}},
        EndCase{"NoMode", 40, 30, kStreet, -1, Done, "", {FrameSize, Brightness, BrightnessProfile}},
        EndCase{"Halves", 40, 30, kStreet, 0, Done, "", {FrameSize, Brightness, BrightnessProfile, HalfMeans}},
        EndCase{"Contrast", 40, 30, kStreet, 1, Done, "",
                {FrameSize, Brightness, BrightnessProfile, Gradient, HalfMeans}},
        EndCase{"Maximum", 40, 30, kStreet, 2, Done, "",
                {FrameSize, Brightness, BrightnessProfile, Gradient, BandProfile, BandExtremes}},
        EndCase{"Birds", 40, 30, kStreet, 3, Done, "",
                {FrameSize, Brightness, BrightnessProfile, Gradient, BandProfile, BandExtremes}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(AnalysisResult, AFrameLargerThanTheGridsEndsBeforeAnyCellIsRead) {
  Frame frame;
  // The extent is set by hand because Set would write pixels past the grids: the last column they
  // hold is 352.
  frame.grids->MaxX = 399;
  frame.grids->MaxY = 9;
  const AnalysisResult& result = frame.reduction.AnalyseFrame(0);
  EXPECT_EQ(result.endedAt, FrameSize);
  EXPECT_EQ(result.error, "The frame of 400 x 10 pixels is larger than the analysis grid of 353 x 289");
  // Not even FrameSize counts as completed, since it is the step that failed.
  EXPECT_EQ(result.completed, 0u);
}

// A uniform frame in mode 1: the profile of Bright is this pass's, the gradient
// image and profile are not, and the error raised again is the one that ended it.
TEST(AnalysisResult, AFailedPassKeepsTheBrightnessProfileAndItsErrorsKind) {
  Frame frame;
  frame.Set(352, 288, [](int, int) { return Grey(128); });
  const AnalysisResult& result = frame.reduction.AnalyseFrame(1);
  ASSERT_EQ(result.brightnessProfile.count, 352);
  // The profile is the middle row, MaxY / 2 truncated: 287 / 2 = 143.
  for (int x = 0; x < 352; ++x) ASSERT_EQ(result.brightnessProfile.value[x], frame.grids->Bright[x][143]) << x;
  EXPECT_EQ(result.brightnessProfile.value[0], 0x1.fffffffffd39bp-1);  // grey over a mean a little above it
  EXPECT_FALSE(result.Completed(Gradient));
  try {
    // rethrow_exception does not return, so no check for a missing throw is needed. An error of
    // another type passes the handler and fails the test.
    std::rethrow_exception(result.exception);
  } catch (const FloatError& e) {
    EXPECT_EQ(e.kind(), FloatError::Kind::Invalid);
  }
}

TEST(AnalysisResult, EachPassStartsAfresh) {
  Frame frame;
  frame.Set(40, 30, kStreet);
  // This success leaves half means and weights behind, which the failing pass after it must not
  // still report.
  EXPECT_TRUE(frame.reduction.AnalyseFrame(0).tramWeights.has_value());
  frame.Set(40, 30, kBlack);
  const AnalysisResult& failed = frame.reduction.AnalyseFrame(0);
  EXPECT_EQ(failed.endedAt, Brightness);
  EXPECT_FALSE(failed.Completed(HalfMeans));
  EXPECT_FALSE(failed.tramWeights.has_value());
  frame.Set(40, 30, kStreet);
  // The third pass follows a failure, so it shows that the error text and the exception are
  // cleared as well.
  const AnalysisResult& again = frame.reduction.AnalyseFrame(-1);
  EXPECT_EQ(again.endedAt, Done);
  EXPECT_TRUE(again.error.empty());
  EXPECT_EQ(again.exception, nullptr);
}

// Mode 0 weighs the halves by their means; mode 2 places the weights by the
// column of band 4's maximum.
TEST(AnalysisResult, TramWeightsComeFromTheHalfMeansOrTheBandFourMaximum) {
  Frame frame;
  frame.Set(40, 30, kStreet);
  const AnalysisResult& halves = frame.reduction.AnalyseFrame(0);
  ASSERT_TRUE(halves.tramWeights.has_value());
  EXPECT_EQ(halves.tramWeights->left, halves.LeftMean);
  EXPECT_EQ(halves.tramWeights->right, halves.RightMean);

  // A bright column 6 in 11: the rise before it, at column 5, is band 4's
  // maximum, the fall after it its minimum.
  frame.Set(11, 14, [](int x, int) { return Grey(x == 6 ? 200 : 50); });
  const AnalysisResult& maximum = frame.reduction.AnalyseFrame(2);
  EXPECT_EQ(maximum.extremes[4].MaxCol, 5);
  EXPECT_EQ(maximum.extremes[4].MinCol, 6);
  EXPECT_EQ(maximum.extremes[4].maxValue, 1.0);
  EXPECT_EQ(maximum.extremes[4].minValue, 0.0);
  ASSERT_TRUE(maximum.tramWeights.has_value());
  // Column 5 is the middle of columns 0 to 10, so both sides weigh the same. The product is formed
  // in long double and rounded once to double; computing it in double could differ in the last bit
  // and fail the exact comparison.
  EXPECT_EQ(maximum.tramWeights->left, static_cast<double>(5 * 1.001L));
  EXPECT_EQ(maximum.tramWeights->right, static_cast<double>(5 * 1.001L));
}

TEST(AnalysisResult, TheBirdModeFindsTheExtremesOfEveryBand) {
  Frame frame;
  frame.Set(40, 30, kStreet);
  const AnalysisResult& result = frame.reduction.AnalyseFrame(3);
  ASSERT_EQ(result.endedAt, Done);
  EXPECT_EQ(result.BandCount, 7);
  // 29 / 7 truncated is 4.
  EXPECT_EQ(result.BandHeight, 4);
  for (int k = 1; k <= 7; ++k) {
    // The qualification is needed: using enum brings in an enumerator also called BandExtremes,
    // which hides the function. 39 is the last column, not the width.
    const BandExtreme want = earsight::BandExtremes(frame.grids->Bands, 39, k);
    EXPECT_EQ(result.extremes[k].MaxCol, want.MaxCol) << k;
    EXPECT_EQ(result.extremes[k].MinCol, want.MinCol) << k;
    EXPECT_EQ(result.extremes[k].maxValue, frame.grids->Bands[want.MaxCol][k]) << k;
    EXPECT_EQ(result.extremes[k].minValue, frame.grids->Bands[want.MinCol][k]) << k;
  }
  ASSERT_EQ(result.bandProfile.count, 40);
  // The profile shows band 3, which is 7 / 2 truncated, as bands count from 1.
  for (int x = 0; x < 40; ++x) ASSERT_EQ(result.bandProfile.value[x], frame.grids->Bands[x][3]) << x;
  ASSERT_EQ(result.gradientProfile.count, 40);
  for (int x = 0; x < 40; ++x) ASSERT_EQ(result.gradientProfile.value[x], frame.grids->GradMag[x][14]) << x;
  // The result points at the grids instead of holding copies, so these pointers are good only
  // while the frame lives and show whatever a later pass writes there.
  EXPECT_EQ(result.GradMag, &frame.grids->GradMag);
  EXPECT_EQ(result.Bands, &frame.grids->Bands);
}

}  // namespace
}  // namespace earsight
