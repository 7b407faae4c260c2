#include "Renderers.h"

#include <QRect>
#include <cstring>

#include "acquisition/MainPanel.h"
#include "acquisition/PixelReadout.h"

namespace earsight {

// Every cell of the largest frame lands inside the canvas.
static_assert(kFrameLeft + ValueGrid::kColumns <= kClientWidth && kFrameTop + ValueGrid::kRows <= kClientHeight);
static_assert(kBandsLeft + ValueGrid::kColumns <= kClientWidth);

namespace {

// The canvas pixel of grey level g, i.e. of the colour g * 65793 (0x00BBGGRR).
uint32_t GreyPixel(int g) {
  const auto grey = static_cast<uint32_t>(g);
  return 0xFF000000u | grey << 16 | grey << 8 | grey;
}

}  // namespace

void DrawGradient(const ValueGrid& grid, int32_t MaxX, int32_t MaxY, Canvas& canvas) {
  if (MaxX < 0 || MaxY < 0) return;
  // The grid is stored by columns and the image by rows: a column's grey pixels
  // are made in one straight run, then stored down the image.
  uint32_t* top = canvas.Row(kFrameTop) + kFrameLeft;
  const ptrdiff_t stride = MaxY >= 1 ? canvas.Row(kFrameTop + 1) - canvas.Row(kFrameTop) : 0;
  uint32_t column[ValueGrid::kRows];
  for (int32_t x = 0; x <= MaxX; ++x) {
    const double* cells = grid[x];
    for (int32_t y = 0; y <= MaxY; ++y) column[y] = GreyPixel(GreyLevel(cells[y]));
    uint32_t* out = top + x;
    for (int32_t y = 0; y <= MaxY; ++y, out += stride) *out = column[y];
  }
  canvas.MarkDirty(QRect(kFrameLeft, kFrameTop, MaxX + 1, MaxY + 1));
}

void DrawBands(const ValueGrid& grid, int32_t BandCount, int32_t BandHeight, int32_t MaxX, Canvas& canvas) {
  if (MaxX < 0 || BandCount < 1) return;
  const size_t rowBytes = sizeof(uint32_t) * static_cast<size_t>(MaxX + 1);
  for (int32_t k = 1; k <= BandCount; ++k) {
    // Every row of a strip repeats the band's profile: paint its first row and
    // copy it down. Later bands overwrite the shared boundary row.
    const int32_t first = (k - 1) * BandHeight, last = k * BandHeight;
    uint32_t* top = canvas.Row(kFrameTop + first) + kBandsLeft;
    for (int32_t x = 0; x <= MaxX; ++x) top[x] = GreyPixel(GreyLevel(grid[x][k]));
    for (int32_t y = first + 1; y <= last; ++y) std::memcpy(canvas.Row(kFrameTop + y) + kBandsLeft, top, rowBytes);
  }
  canvas.MarkDirty(QRect(kBandsLeft, kFrameTop, MaxX + 1, BandCount * BandHeight + 1));
}

}  // namespace earsight
