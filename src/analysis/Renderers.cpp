#include "Renderers.h"

#include <QRect>
#include <cassert>
#include <cstring>

#include "acquisition/MainPanel.h"
#include "acquisition/PixelReadout.h"

namespace earsight {

// Every cell of the largest frame lands inside the canvas.
static_assert(kFrameLeft + ValueGrid::kColumns <= kClientWidth && kFrameTop + ValueGrid::kRows <= kClientHeight);
static_assert(kBandsLeft + ValueGrid::kColumns <= kClientWidth);

namespace {

// The canvas pixel of grey level g, i.e. of the colour g * 65793 (0x00BBGGRR).
uint32_t GreyPixel(int g) { return 0xFF000000u | static_cast<uint32_t>(g) * 0x010101u; }

}  // namespace

int GreyLevel(double v) {
  assert(v >= 0 && v <= 1);
  // The double product 255 v may round up onto the next integer g. Whether the
  // exact product lies below g is decided exactly: 256 v and 256 v - g are exact
  // in double precision, and 255 v < g exactly when 256 v - g < v.
  int g = static_cast<int>(255.0 * v);
  if (256.0 * v - g < v) --g;
  return g;
}

void DrawGradient(const ValueGrid& grid, int32_t MaxX, int32_t MaxY, Canvas& canvas) {
  if (MaxX < 0 || MaxY < 0) return;
  // The grid is stored by columns and the image by rows: two rows at a time use
  // both neighbouring cells of each column that one memory access brings in.
  int32_t y = 0;
  for (; y + 1 <= MaxY; y += 2) {
    uint32_t* upper = canvas.Row(kFrameTop + y) + kFrameLeft;
    uint32_t* lower = canvas.Row(kFrameTop + y + 1) + kFrameLeft;
    for (int32_t x = 0; x <= MaxX; ++x) {
      const double* cells = grid[x] + y;
      upper[x] = GreyPixel(GreyLevel(cells[0]));
      lower[x] = GreyPixel(GreyLevel(cells[1]));
    }
  }
  if (y <= MaxY) {
    uint32_t* row = canvas.Row(kFrameTop + y) + kFrameLeft;
    for (int32_t x = 0; x <= MaxX; ++x) row[x] = GreyPixel(GreyLevel(grid[x][y]));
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
