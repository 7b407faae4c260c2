/*
 * Scans the band once, keeping columns rather than values; a MaxX below 0 still reads column 0.
 */
#include "BandExtremes.h"

namespace earsight {

BandExtreme BandExtremes(const ValueGrid& Bands, int32_t MaxX, int32_t k) {
  int32_t maxCol = 0, minCol = 0;
  for (int32_t x = 0; x <= MaxX; ++x) {
    if (Bands[x][k] > Bands[maxCol][k]) maxCol = x;
    if (Bands[x][k] < Bands[minCol][k]) minCol = x;
  }
  return BandExtreme{maxCol, minCol, Bands[maxCol][k], Bands[minCol][k]};
}

}  // namespace earsight
