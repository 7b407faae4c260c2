// A pass shared between two threads must give what one thread gives, bit for
// bit: every mode, on random frames of widths that split unevenly, and on the
// frames that end a pass with an error. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <array>
#include <random>

#include "analysis/Reduction.h"

namespace earsight {
namespace {

bool SameGrid(const ValueGrid& a, const ValueGrid& b) {
  return std::memcmp(a.data(), b.data(), sizeof(double) * ValueGrid::kColumns * ValueGrid::kRows) == 0;
}

bool SameProfile(const ChartProfile& a, const ChartProfile& b) {
  return a.count == b.count && std::memcmp(a.value.data(), b.value.data(), sizeof(double) * a.value.size()) == 0;
}

TEST(ThreadedPass, GivesTheSingleThreadsBits) {
  auto oneGrids = std::make_unique<FrameGrids>(), twoGrids = std::make_unique<FrameGrids>();
  Reduction one(*oneGrids, 1), two(*twoGrids, 2);
  std::mt19937 random(17);
  struct Frame {
    int width, height;
    int kind;  // 0 random colours, 1 one grey (the gradient fails), 2 black (the mean fails)
  } const frames[] = {{352, 288, 0}, {353, 289, 0}, {351, 100, 0}, {2, 8, 0}, {3, 9, 0},
                      {64, 7, 0},    {5, 5, 0},     {40, 30, 1},  {40, 30, 2}, {1, 1, 0}};
  for (const Frame& f : frames) {
    for (int mode = 0; mode <= 3; ++mode) {
      for (FrameGrids* grids : {oneGrids.get(), twoGrids.get()}) {
        grids->MaxX = f.width - 1;
        grids->MaxY = f.height - 1;
      }
      for (int x = 0; x < f.width; ++x) {
        for (int y = 0; y < f.height; ++y) {
          const int32_t pixel = f.kind == 0 ? static_cast<int32_t>(random() & 0xffffff) : (f.kind == 1 ? 0x404040 : 0);
          oneGrids->Pixels[x][y] = twoGrids->Pixels[x][y] = pixel;
        }
      }
      const AnalysisResult& a = one.AnalyseFrame(mode);
      const AnalysisResult& b = two.AnalyseFrame(mode);
      const std::string where = std::to_string(f.width) + "x" + std::to_string(f.height) + " mode " + std::to_string(mode);
      ASSERT_EQ(a.error, b.error) << where;
      ASSERT_EQ(a.completed, b.completed) << where;
      EXPECT_TRUE(SameProfile(a.brightnessProfile, b.brightnessProfile)) << where;
      EXPECT_TRUE(SameProfile(a.gradientProfile, b.gradientProfile)) << where;
      EXPECT_TRUE(SameProfile(a.bandProfile, b.bandProfile)) << where;
      EXPECT_EQ(std::memcmp(&a.LeftMean, &b.LeftMean, sizeof(double)), 0) << where;
      EXPECT_EQ(std::memcmp(&a.RightMean, &b.RightMean, sizeof(double)), 0) << where;
      for (int k = 1; k <= kBandCount; ++k) {
        EXPECT_EQ(a.extremes[k].MaxCol, b.extremes[k].MaxCol) << where << " band " << k;
        EXPECT_EQ(a.extremes[k].MinCol, b.extremes[k].MinCol) << where << " band " << k;
      }
      EXPECT_TRUE(SameGrid(oneGrids->Bright, twoGrids->Bright)) << where;
      EXPECT_TRUE(SameGrid(oneGrids->GradX, twoGrids->GradX)) << where;
      EXPECT_TRUE(SameGrid(oneGrids->GradY, twoGrids->GradY)) << where;
      EXPECT_TRUE(SameGrid(oneGrids->GradMag, twoGrids->GradMag)) << where;
      EXPECT_TRUE(SameGrid(oneGrids->Bands, twoGrids->Bands)) << where;
    }
  }
}

// Many short splits in a row: each must wait for the worker's part, and the
// worker must see each split's work exactly once.
TEST(PassWorkers, EverySplitRunsBothPartsOnce) {
  PassWorkers workers(2);
  std::array<int, 2> runs{};
  for (int i = 0; i < 20000; ++i) {
    workers.Split([&runs](int part) { ++runs[part]; });
    ASSERT_EQ(runs[0], i + 1);
    ASSERT_EQ(runs[1], i + 1);
  }
}

}  // namespace
}  // namespace earsight
