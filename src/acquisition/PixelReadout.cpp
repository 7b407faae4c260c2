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

// The frame's colours as the canvas shows an opaque picture: 8 bits a channel,
// packed blue-green-red. A frame with an alpha channel counts as opaque: its
// colours are taken as they are, never blended with what the canvas held.
QImage OpaqueColours(const QImage& frame) {
  if (!frame.hasAlphaChannel()) return frame.convertToFormat(QImage::Format_RGB32);
  QImage colours = frame.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < colours.height(); ++y) {
    auto* line = reinterpret_cast<uint32_t*>(colours.scanLine(y));
    for (int x = 0; x < colours.width(); ++x) line[x] |= 0xFF000000u;
  }
  colours.reinterpretAsFormat(QImage::Format_RGB32);
  return colours;
}

}  // namespace

void LoadPixels(Unit1State& unit, Canvas& canvas) {
  const QImage frame = OpaqueColours(FittedToGrid(unit.FrameBitmap));
  canvas.DrawImage(kFrameLeft, kFrameTop, frame);
  unit.MaxY = frame.height() - 1;
  unit.MaxX = frame.width() - 1;
  for (int y = 0; y <= unit.MaxY; ++y) {
    const auto* line = reinterpret_cast<const uint32_t*>(frame.constScanLine(y));
    for (int x = 0; x <= unit.MaxX; ++x) unit.Pixels[x][y] = static_cast<int32_t>(Canvas::FromQRgb(line[x]));
  }
}

}  // namespace earsight
