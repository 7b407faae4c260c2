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
                          ValueGrid& GradMag, PassWorkers* workers) {
  // Every cell is computed on its own, so the grids are walked in storage order,
  // one column at a time with all three values of a cell together, and the
  // columns may be shared out; only the maximum is a reduction, and the largest
  // value does not depend on the order in which it is found.
  RequireGradientExtent(MaxX, MaxY);
  auto difference = [](double to, double from) {
    return static_cast<double>(static_cast<Ext>(to) - from);
  };
  double largest[2] = {0, 0};
  ForColumns(workers, MaxX, [&](int part, int32_t first, int32_t last) {
    double partLargest = 0;
    for (int32_t x = first; x <= last; ++x) {
      double* gx = GradX[x];
      double* gy = GradY[x];
      double* out = GradMag[x];
      // The last column has no right neighbour: it repeats the one before.
      const int32_t from = x < MaxX ? x : x - 1;
      const double* column = Bright[from];
      const double* next = Bright[from + 1];
      for (int32_t y = 0; y <= MaxY; ++y) gx[y] = difference(next[y], column[y]);
      // Likewise the last row repeats the one above.
      const double* own = Bright[x];
      for (int32_t y = 0; y < MaxY; ++y) gy[y] = difference(own[y + 1], own[y]);
      gy[MaxY] = gy[MaxY - 1];
      for (int32_t y = 0; y <= MaxY; ++y) {
        const Ext dx = gx[y], dy = gy[y];
        const double magnitude = static_cast<double>(Sqrt(dx * dx + dy * dy));
        out[y] = magnitude;
        if (magnitude > partLargest) partLargest = magnitude;
      }
    }
    largest[part] = partLargest;
  });

  if (MaxX < 0 || MaxY < 0) return;
  // A frame of one brightness: the first quotient is 0/0 and no cell is scaled.
  const double largestOfAll = largest[0] > largest[1] ? largest[0] : largest[1];
  if (largestOfAll == 0) DivideChecked(GradMag[0][0], 0);
  const Ext scale = largestOfAll;
  ForColumns(workers, MaxX, [&](int, int32_t first, int32_t last) {
    for (int32_t x = first; x <= last; ++x) {
      double* cells = GradMag[x];
      for (int32_t y = 0; y <= MaxY; ++y) cells[y] = static_cast<double>(cells[y] / scale);
    }
  });
}

}  // namespace earsight
