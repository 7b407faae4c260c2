#include "Brightness.h"

#include "core/Numerics.h"

namespace earsight {

double FrameMean(const PixelGrid& Pixels, int32_t MaxX, int32_t MaxY, PassWorkers* workers, Ext* quotients) {
  const Ext columns = static_cast<Ext>(MaxX) + 1;
  const Ext rows = static_cast<Ext>(MaxY) + 1;
  auto quotient = [&](int32_t x, int32_t y) { return (static_cast<Ext>(Pixels[x][y]) / columns) / rows; };
  double M = 0;
  if (workers == nullptr || quotients == nullptr || MaxX < 0) {
    for (int32_t y = 0; y <= MaxY; ++y)
      for (int32_t x = 0; x <= MaxX; ++x) M = static_cast<double>(M + quotient(x, y));
    return M;
  }
  // Summing a quotient takes about a third of the time of making it: the
  // calling thread does both for the first two fifths of the rows while the
  // worker makes the rest, which are then only summed.
  const int32_t split = (MaxY + 1) * 2 / 5;
  const int32_t width = MaxX + 1;
  workers->Split([&](int part) {
    if (part == 0) {
      for (int32_t y = 0; y < split; ++y)
        for (int32_t x = 0; x <= MaxX; ++x) M = static_cast<double>(M + quotient(x, y));
    } else {
      for (int32_t y = split; y <= MaxY; ++y)
        for (int32_t x = 0; x <= MaxX; ++x) quotients[(y - split) * width + x] = quotient(x, y);
    }
  });
  const Ext* next = quotients;
  for (int32_t y = split; y <= MaxY; ++y)
    for (int32_t x = 0; x <= MaxX; ++x) M = static_cast<double>(M + *next++);
  return M;
}

void NormaliseBrightness(const PixelGrid& Pixels, int32_t MaxX, int32_t MaxY, double M, ValueGrid& Bright,
                         PassWorkers* workers) {
  if (MaxX < 0 || MaxY < 0) return;
  // An all-black frame: the first quotient is 0/0, and nothing may be written.
  if (M == 0) DivideChecked(Pixels[0][0], 0);
  const Ext mean = M;
  // Each cell stands alone, so the grid is walked in storage order.
  ForColumns(workers, MaxX, [&](int, int32_t first, int32_t last) {
    for (int32_t x = first; x <= last; ++x) {
      const int32_t* in = Pixels[x];
      double* out = Bright[x];
      for (int32_t y = 0; y <= MaxY; ++y) out[y] = static_cast<double>(in[y] / mean);
    }
  });
}

}  // namespace earsight
