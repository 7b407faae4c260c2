#include "Gradient.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "core/Numerics.h"

namespace earsight {

void RequireGradientExtent(int32_t MaxX, int32_t MaxY) {
  const bool empty = MaxX < 0 && MaxY < 0;
  if (empty || (MaxX >= 1 && MaxY >= 1)) return;
  throw AppError(QStringLiteral("The frame is too small to analyse in this mode: it is %1 x %2 pixels, "
                                "and the mode needs at least 2 columns and 2 rows")
                     .arg(std::max(MaxX + 1, 0))
                     .arg(std::max(MaxY + 1, 0)));
}

void ComputeGradientGrids(const ValueGrid& Bright, int32_t MaxX, int32_t MaxY, ValueGrid& GradX, ValueGrid& GradY,
                          ValueGrid& GradMag) {
  // Every cell is computed on its own, so the grids are walked in storage order,
  // one column at a time with all three values of a cell together; only the
  // maximum is a reduction, and the largest value does not depend on the order
  // in which it is found.
  RequireGradientExtent(MaxX, MaxY);
  auto difference = [](double to, double from) {
    return static_cast<double>(static_cast<Ext>(to) - from);
  };
  double largest = 0;
  for (int32_t x = 0; x <= MaxX; ++x) {
    const double* column = Bright[x];
    double* gx = GradX[x];
    double* gy = GradY[x];
    double* out = GradMag[x];
    if (x < MaxX) {
      const double* next = Bright[x + 1];
      for (int32_t y = 0; y <= MaxY; ++y) gx[y] = difference(next[y], column[y]);
    } else {
      // The last column has no right neighbour: it repeats the one before.
      const double* before = GradX[x - 1];
      for (int32_t y = 0; y <= MaxY; ++y) gx[y] = before[y];
    }
    // Likewise the last row repeats the one above.
    for (int32_t y = 0; y < MaxY; ++y) gy[y] = difference(column[y + 1], column[y]);
    gy[MaxY] = gy[MaxY - 1];
    for (int32_t y = 0; y <= MaxY; ++y) {
      const Ext dx = gx[y], dy = gy[y];
      const double magnitude = static_cast<double>(Sqrt(dx * dx + dy * dy));
      out[y] = magnitude;
      if (magnitude > largest) largest = magnitude;
    }
  }

  if (MaxX < 0 || MaxY < 0) return;
  // A frame of one brightness: the first quotient is 0/0 and no cell is scaled.
  if (largest == 0) DivideChecked(GradMag[0][0], 0);
  const Ext scale = largest;
  for (int32_t x = 0; x <= MaxX; ++x) {
    double* cells = GradMag[x];
    for (int32_t y = 0; y <= MaxY; ++y) cells[y] = static_cast<double>(cells[y] / scale);
  }
}

}  // namespace earsight
