#include "Bands.h"

#include "core/Numerics.h"

namespace earsight {

void ComputeBandProfile(const ValueGrid& GradX, int32_t MaxX, int32_t MaxY, int32_t& BandCount, int32_t& BandHeight,
                        ValueGrid& Bands) {
  BandCount = kBandCount;
  BandHeight = MaxY / BandCount;  // C++ division truncates toward zero, even for MaxY = -1
  const int32_t bandCount = BandCount, bandHeight = BandHeight;
  if (MaxX < 0) return;  // no column: nothing summed, nothing rescaled
  // The first term is GradX[0][0] / 0: 0/0 or x/0, before any value is stored.
  if (bandHeight == 0) DivideChecked(GradX[0][0], 0);

  const Ext divisor = bandHeight;
  // The range starts at 0 and so always contains it.
  double Max = 0, Min = 0;
  auto take = [&Max, &Min](double v) {
    if (v > Max) Max = v;
    if (v < Min) Min = v;
  };
  for (int32_t k = 1; k <= bandCount; ++k) {
    const int32_t first = (k - 1) * bandHeight, last = k * bandHeight;
    // Each column's sum is a chain of roundings; four columns at a time keep the
    // processor busy while each waits for its previous addition.
    int32_t x = 0;
    for (; x + 3 <= MaxX; x += 4) {
      const double *c0 = GradX[x], *c1 = GradX[x + 1], *c2 = GradX[x + 2], *c3 = GradX[x + 3];
      double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      for (int32_t y = first; y <= last; ++y) {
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
    for (; x <= MaxX; ++x) {
      const double* column = GradX[x];
      double sum = 0;
      for (int32_t y = first; y <= last; ++y) sum = static_cast<double>(sum + column[y] / divisor);
      Bands[x][k] = sum;
      take(sum);
    }
  }
  if (Max == Min) return;  // every value is 0: nothing to rescale
  const Ext low = Min;
  const Ext range = static_cast<Ext>(Max) - Min;
  for (int32_t k = 1; k <= bandCount; ++k) {
    for (int32_t x = 0; x <= MaxX; ++x) Bands[x][k] = static_cast<double>((Bands[x][k] - low) / range);
  }
}

}  // namespace earsight
