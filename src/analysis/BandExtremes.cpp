#include "BandExtremes.h"

namespace earsight {

void BandExtremes(const ValueGrid& Bands, int32_t MaxX, int32_t k, int32_t& MaxCol, int32_t& MinCol,
                  PlotSeries& Series4) {
  int32_t maxCol = 0, minCol = 0;
  for (int32_t x = 0; x <= MaxX; ++x) {
    if (Bands[x][k] > Bands[maxCol][k]) maxCol = x;
    if (Bands[x][k] < Bands[minCol][k]) minCol = x;
  }
  MaxCol = maxCol;
  MinCol = minCol;
  Series4.Append(MaxCol, k);
  Series4.Append(MinCol, k);
}

}  // namespace earsight
