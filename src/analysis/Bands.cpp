#include "Bands.h"

#include "platform/Numerics.h"

namespace earsight {

void ComputeBandProfile(const ValueGrid& GradX, int32_t MaxX, int32_t MaxY, int32_t& BandCount, int32_t& BandHeight,
                        ValueGrid& Bands) {
  BandCount = kBandCount;
  BandHeight = MaxY / BandCount;  // C++ division truncates toward zero, even for MaxY = -1
  const int32_t bandCount = BandCount, bandHeight = BandHeight;
  if (MaxX < 0) return;  // no column: nothing summed, nothing rescaled
  // The first term is GradX[0][0] / 0: 0/0 or x/0, before any value is stored.
  if (bandHeight == 0) DivideChecked(GradX[0][0], 0);

  const long double divisor = bandHeight;
  // The range starts at 0 and so always contains it.
  double Max = 0, Min = 0;
  for (int32_t k = 1; k <= bandCount; ++k) {
    const int32_t first = (k - 1) * bandHeight, last = k * bandHeight;
    for (int32_t x = 0; x <= MaxX; ++x) {
      const double* column = GradX[x];
      double sum = 0;
      for (int32_t y = first; y <= last; ++y) sum = static_cast<double>(sum + column[y] / divisor);
      Bands[x][k] = sum;
      if (sum > Max) Max = sum;
      if (sum < Min) Min = sum;
    }
  }
  if (Max == Min) return;  // every value is 0: nothing to rescale
  const long double low = Min;
  const long double range = static_cast<long double>(Max) - Min;
  for (int32_t k = 1; k <= bandCount; ++k) {
    for (int32_t x = 0; x <= MaxX; ++x) Bands[x][k] = static_cast<double>((Bands[x][k] - low) / range);
  }
}

}  // namespace earsight
