#include "Bands.h"

#include "core/Numerics.h"

namespace earsight {

namespace {

// The band sums of columns first..last, widening range to take each.
void SumBands(const ValueGrid& GradX, int32_t first, int32_t last, int32_t bandCount, int32_t bandHeight,
              ValueGrid& Bands, double& Max, double& Min) {
  const Ext divisor = bandHeight;
  auto take = [&Max, &Min](double v) {
    if (v > Max) Max = v;
    if (v < Min) Min = v;
  };
  for (int32_t k = 1; k <= bandCount; ++k) {
    const int32_t top = (k - 1) * bandHeight, bottom = k * bandHeight;
    // Each column's sum is a chain of roundings; four columns at a time keep the
    // processor busy while each waits for its previous addition.
    int32_t x = first;
    for (; x + 3 <= last; x += 4) {
      const double *c0 = GradX[x], *c1 = GradX[x + 1], *c2 = GradX[x + 2], *c3 = GradX[x + 3];
      double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      for (int32_t y = top; y <= bottom; ++y) {
        s0 = static_cast<double>(s0 + c0[y] / divisor);
        s1 = static_cast<double>(s1 + c1[y] / divisor);
        s2 = static_cast<double>(s2 + c2[y] / divisor);
        s3 = static_cast<double>(s3 + c3[y] / divisor);
      }
      Bands[x][k] = s0;
      Bands[x + 1][k] = s1;
      Bands[x + 2][k] = s2;
      Bands[x + 3][k] = s3;
      take(s0), take(s1), take(s2), take(s3);
    }
    for (; x <= last; ++x) {
      const double* column = GradX[x];
      double sum = 0;
      for (int32_t y = top; y <= bottom; ++y) sum = static_cast<double>(sum + column[y] / divisor);
      Bands[x][k] = sum;
      take(sum);
    }
  }
}

}  // namespace

void ComputeBandProfile(const ValueGrid& GradX, int32_t MaxX, int32_t MaxY, int32_t& BandCount, int32_t& BandHeight,
                        ValueGrid& Bands, PassWorkers* workers) {
  BandCount = kBandCount;
  BandHeight = MaxY / BandCount;  // C++ division truncates toward zero, even for MaxY = -1
  const int32_t bandCount = BandCount, bandHeight = BandHeight;
  if (MaxX < 0) return;  // no column: nothing summed, nothing rescaled
  // The first term is GradX[0][0] / 0: 0/0 or x/0, before any value is stored.
  if (bandHeight == 0) DivideChecked(GradX[0][0], 0);

  // The range starts at 0 and so always contains it; the largest and the
  // smallest value do not depend on the order in which they are found.
  double Max[2] = {0, 0}, Min[2] = {0, 0};
  ForColumns(workers, MaxX, [&](int part, int32_t first, int32_t last) {
    SumBands(GradX, first, last, bandCount, bandHeight, Bands, Max[part], Min[part]);
  });
  const double largest = Max[0] > Max[1] ? Max[0] : Max[1];
  const double smallest = Min[0] < Min[1] ? Min[0] : Min[1];
  if (largest == smallest) return;  // every value is 0: nothing to rescale
  const Ext low = smallest;
  const Ext range = static_cast<Ext>(largest) - smallest;
  ForColumns(workers, MaxX, [&](int, int32_t first, int32_t last) {
    for (int32_t k = 1; k <= bandCount; ++k) {
      for (int32_t x = first; x <= last; ++x) Bands[x][k] = static_cast<double>((Bands[x][k] - low) / range);
    }
  });
}

}  // namespace earsight
