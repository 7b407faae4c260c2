#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>

namespace earsight {

// The main window's client area as an image that the program draws on and reads
// back. The window shows it and repaints from it, so nothing drawn is lost when
// the window is covered or resized. Colours are 0x00BBGGRR, red in the low byte.
class Canvas {
 public:
  Canvas(int width, int height);

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }

  // Draws an image at its own size with its top-left corner at (x, y).
  void DrawImage(int x, int y, const QImage& image);
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t colour);

  // Direct access to one row, for renderers that fill whole areas; the caller
  // reports what it wrote with MarkDirty. Pixels are QRgb (0xFFRRGGBB).
  uint32_t* Row(int y) { return reinterpret_cast<uint32_t*>(image_.scanLine(y)); }
  void MarkDirty(const QRect& rect) { dirty_ |= rect; }

  const QImage& Image() const { return image_; }
  // The area changed since the last call, for the view to repaint.
  QRect TakeDirty();

  static uint32_t ToQRgb(uint32_t colour);
  static uint32_t FromQRgb(uint32_t rgb);

 private:
  QImage image_;
  QRect dirty_;
};

}  // namespace earsight
