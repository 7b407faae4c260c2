#include "PixelReadout.h"

#include <algorithm>

namespace earsight {

namespace {

QImage FittedToGrid(const QImage& frame) {
  if (frame.width() <= PixelGrid::kColumns && frame.height() <= PixelGrid::kRows) return frame;
  QImage scaled = frame.scaled(PixelGrid::kColumns, PixelGrid::kRows, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // Rounding of the aspect ratio must never leave a side beyond the grid.
  if (scaled.width() > PixelGrid::kColumns || scaled.height() > PixelGrid::kRows) {
    scaled = scaled.copy(0, 0, std::min(scaled.width(), PixelGrid::kColumns),
                         std::min(scaled.height(), PixelGrid::kRows));
  }
  return scaled;
}

}  // namespace

void LoadPixels(Unit1State& unit, Canvas& canvas) {
  const QImage frame = FittedToGrid(unit.FrameBitmap);
  canvas.DrawImage(kFrameLeft, kFrameTop, frame);
  unit.MaxY = frame.height() - 1;
  unit.MaxX = frame.width() - 1;
  for (int y = 0; y <= unit.MaxY; ++y) {
    for (int x = 0; x <= unit.MaxX; ++x) {
      unit.Pixels[x][y] = static_cast<int32_t>(canvas.Pixel(kFrameLeft + x, kFrameTop + y));
    }
  }
}

}  // namespace earsight
