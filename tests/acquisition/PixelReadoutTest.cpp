/*
 * Checks that LoadPixels turns the frame bitmap into packed colour numbers in the shared Pixels
 * grid, sets MaxX and MaxY to the last column and row filled, and draws the frame on a canvas.
 * Each test puts a picture in FrameBitmap, calls LoadPixels and compares the cells with worked
 * values or with canvas pixels. Cells are indexed column first and packed as blue * 65536 + green
 * * 256 + red. State and canvas carry over between loads within a test, which the checks on kept
 * cells and on transparency need.
 */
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
  // The extents are last indices, one less than the size, so an empty frame gives -1. A 1000 x 289
  // frame is scaled by 353 / 1000 to 353 columns, and 289 * 0.353 leaves 102 rows, hence 352 and
  // 101.
  const struct {
    int width, height;
    int maxX, maxY;
  } cases[] = {
      {352, 288, 351, 287}, {353, 289, 352, 288}, {1, 1, 0, 0}, {0, 0, -1, -1},
      // Larger frames are scaled down to fit, keeping the aspect ratio.
      {706, 578, 352, 288}, {1000, 289, 352, 101},
  };
  for (const auto& c : cases) {
    // A packed colour here is never negative, so a cell that still holds -7 was not written.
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
        // 65793 is 65536 + 256 + 1, so the product puts level 100 in all three channels.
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
  // Frame pixel (2, 1) shows at (2, 301) because the frame area starts at (0, 300). The value
  // holds blue 0, green 0x80 and red 0xFF.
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


// A picture with every colour level in each channel, in places that differ
// per channel, at an odd size.
QImage Varied(int width, int height, QImage::Format format) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgba((x * 7 + y * 3) & 0xFF, (x * 3 + y * 11) & 0xFF, (x + y * 5) & 0xFF, 255));
  return image.convertToFormat(format);
}

// The colours come from the frame, and are those that drawing the frame on
// the canvas and reading them back gave, for every kind of opaque picture.
TEST_F(PixelReadout, ColoursAreThoseTheCanvasShowsForEveryKindOfOpaqueFrame) {
  const QImage::Format formats[] = {
      QImage::Format_RGB32,      QImage::Format_RGB888,    QImage::Format_BGR888,
      QImage::Format_ARGB32,     QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888,
      QImage::Format_RGBX8888,   QImage::Format_RGB16,     QImage::Format_Grayscale8,
      QImage::Format_Grayscale16, QImage::Format_Indexed8, QImage::Format_RGB30,
      QImage::Format_RGBA64,
  };
  // At odd widths such as 351 the rows of the 8, 16 and 24-bit formats end in padding bytes, so
  // code that took rows as adjoining would read shifted colours.
  const QSize sizes[] = {{352, 288}, {351, 287}, {7, 5}, {1, 1}};
  for (const QImage::Format format : formats) {
    for (const QSize size : sizes) {
      const QImage frame = Varied(size.width(), size.height(), format);
      Canvas reference(736, 900);
      reference.DrawImage(kFrameLeft, kFrameTop, frame);
      unit->FrameBitmap = frame;
      LoadPixels(*unit, canvas);
      // Mismatches are counted, not expected one by one, so a bad format gives one failure and not
      // up to 101,376.
      int differ = 0;
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
          differ += unit->Pixels[x][y] != static_cast<int32_t>(reference.Pixel(kFrameLeft + x, kFrameTop + y));
      EXPECT_EQ(differ, 0) << "format " << format << ", " << size.width() << "x" << size.height();
    }
  }
}

// A frame with an alpha channel counts as opaque: its colours, whatever the
// picture before it was, in the cells and on the canvas alike.
TEST_F(PixelReadout, TransparencyNeverBlendsWithThePictureBefore) {
  for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
    QImage frame(4, 2, QImage::Format_ARGB32);
    const QRgb colours[] = {qRgba(200, 100, 50, 0), qRgba(200, 100, 50, 128), qRgba(10, 20, 30, 255),
                            qRgba(255, 255, 255, 1)};
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 2; ++y) frame.setPixel(x, y, colours[x]);
    frame = frame.convertToFormat(format);
    // Black and then white lies underneath, so any blending would give different colours in the
    // two rounds.
    for (const int before : {0, 255}) {
      unit->FrameBitmap = testing::GreyFrame(4, 2, before);
      LoadPixels(*unit, canvas);
      unit->FrameBitmap = frame;
      LoadPixels(*unit, canvas);
      for (int x = 0; x < 4; ++x) {
        // A premultiplied frame's colour is what its alpha left of it, brought back.
        const QRgb kept =
            format == QImage::Format_ARGB32_Premultiplied ? qUnpremultiply(frame.pixel(x, 0)) : frame.pixel(x, 0);
        // In the first column alpha is 0: the premultiplied frame has lost its colour and packs to
        // 0, while plain ARGB32 keeps 200, 100, 50 and packs to 3302600.
        const uint32_t packed = qBlue(kept) * 65536u + qGreen(kept) * 256u + qRed(kept);
        EXPECT_EQ(unit->Pixels[x][1], static_cast<int32_t>(packed)) << "format " << format << ", x " << x << ", before " << before;
        EXPECT_EQ(canvas.Pixel(kFrameLeft + x, kFrameTop + 1), packed) << "format " << format << ", x " << x;
      }
    }
  }
}

}  // namespace
}  // namespace earsight
