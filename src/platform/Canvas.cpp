/*
 * Holds the picture in a 32-bit image and joins the areas changed into one bounding rectangle,
 * which the view takes, and thereby clears, to repaint. Single pixels are converted between the
 * callers' colour order and the image's on the way in and out.
 */
#include "Canvas.h"

#include <QPainter>

namespace earsight {

Canvas::Canvas(int width, int height) : image_(width, height, QImage::Format_RGB32) {
  image_.fill(QColor(240, 240, 240));
}

void Canvas::DrawImage(int x, int y, const QImage& image) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) return;
  QPainter painter(&image_);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawImage(x, y, image);
  // Not clipped: an image partly off the canvas marks an area partly off it.
  MarkDirty(QRect(x, y, image.width(), image.height()));
}

// Swaps red and blue and makes the pixel opaque: 0x000000FF, red, becomes 0xFFFF0000.
uint32_t Canvas::ToQRgb(uint32_t colour) {
  const uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

uint32_t Canvas::FromQRgb(uint32_t rgb) {
  const uint32_t red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
  return (blue << 16) | (green << 8) | red;
}

uint32_t Canvas::Pixel(int x, int y) const {
  // Outside the canvas the answer is 0, the same as for black.
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  return FromQRgb(reinterpret_cast<const uint32_t*>(image_.constScanLine(y))[x]);
}

void Canvas::SetPixel(int x, int y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  Row(y)[x] = ToQRgb(colour);
  MarkDirty(QRect(x, y, 1, 1));
}

QRect Canvas::TakeDirty() {
  const QRect dirty = dirty_;
  dirty_ = QRect();
  return dirty;
}

}  // namespace earsight
