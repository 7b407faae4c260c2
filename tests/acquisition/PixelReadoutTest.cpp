#include <gtest/gtest.h>

#include <memory>

#include "acquisition/PixelReadout.h"
#include "support/Fakes.h"

namespace earsight {
namespace {

class PixelReadout : public ::testing::Test {
 protected:
  std::unique_ptr<Unit1State> unit = std::make_unique<Unit1State>();
  Canvas canvas{736, 900};
};

TEST_F(PixelReadout, ExtentsFollowTheFrameAndCellsOutsideAreKept) {
  const struct {
    int width, height;
    int maxX, maxY;
  } cases[] = {
      {352, 288, 351, 287}, {353, 289, 352, 288}, {1, 1, 0, 0}, {0, 0, -1, -1},
      // Larger frames are scaled down to fit, keeping the aspect ratio.
      {706, 578, 352, 288}, {1000, 289, 352, 101},
  };
  for (const auto& c : cases) {
    for (int x = 0; x < PixelGrid::kColumns; ++x)
      for (int y = 0; y < PixelGrid::kRows; ++y) unit->Pixels[x][y] = -7;
    unit->FrameBitmap = c.width > 0 ? testing::GreyFrame(c.width, c.height, 100) : QImage();
    LoadPixels(*unit, canvas);
    EXPECT_EQ(unit->MaxX, c.maxX) << c.width << "x" << c.height;
    EXPECT_EQ(unit->MaxY, c.maxY) << c.width << "x" << c.height;
    int filled = 0, kept = 0;
    for (int x = 0; x < PixelGrid::kColumns; ++x) {
      for (int y = 0; y < PixelGrid::kRows; ++y) {
        const bool inside = x <= c.maxX && y <= c.maxY;
        if (inside && unit->Pixels[x][y] == 100 * 65793) ++filled;
        if (!inside && unit->Pixels[x][y] == -7) ++kept;
      }
    }
    EXPECT_EQ(filled, (c.maxX + 1) * (c.maxY + 1)) << c.width << "x" << c.height;
    EXPECT_EQ(kept, PixelGrid::kColumns * PixelGrid::kRows - filled) << c.width << "x" << c.height;
  }
}

TEST_F(PixelReadout, ColoursArePackedBlueGreenRedAndDrawnAtTheFrameArea) {
  QImage frame(3, 2, QImage::Format_RGB32);
  frame.fill(qRgb(0, 0, 0));
  frame.setPixel(0, 0, qRgb(1, 2, 3));
  frame.setPixel(2, 1, qRgb(255, 128, 0));
  unit->FrameBitmap = frame;
  LoadPixels(*unit, canvas);
  EXPECT_EQ(unit->Pixels[0][0], 3 * 65536 + 2 * 256 + 1);
  EXPECT_EQ(unit->Pixels[2][1], 0 * 65536 + 128 * 256 + 255);
  EXPECT_EQ(canvas.Pixel(2, 301), 0x000080FFu);
  EXPECT_TRUE(canvas.TakeDirty().contains(QRect(0, 300, 3, 2)));
}

TEST_F(PixelReadout, GreyLevelsBecomeTheSameByteInEveryChannel) {
  for (int level : {0, 1, 127, 255}) {
    unit->FrameBitmap = testing::GreyFrame(4, 4, level);
    LoadPixels(*unit, canvas);
    EXPECT_EQ(unit->Pixels[3][3], level * 65793) << level;
  }
}

}  // namespace
}  // namespace earsight
