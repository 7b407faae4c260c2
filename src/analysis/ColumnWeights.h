#pragma once

#include <cstdint>

#include "core/Extended.h"

namespace earsight {

// The balance weights that place a column of the frame: (MaxX - column) on the
// left and column on the right, each times 1.001 at extended precision and
// passed on as a double. Column MaxX is all right, column 0 all left.
struct ColumnWeights {
  double left;
  double right;
};

inline ColumnWeights WeightsOfColumn(int32_t MaxX, int32_t column) {
  constexpr Ext kFactor = ExtConstant(0x8020c49ba5e353f8, -63);  // 1.001
  return {static_cast<double>((MaxX - column) * kFactor), static_cast<double>(column * kFactor)};
}

}  // namespace earsight
