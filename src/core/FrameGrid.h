#pragma once

#include <array>
#include <cstdint>

namespace earsight {

// One cell per pixel of the largest frame the program takes, indexed [x][y] and
// stored column after column: cell [x][y] is element 289 * x + y.
template <typename T>
class FrameGrid {
 public:
  static constexpr int kColumns = 353;
  static constexpr int kRows = 289;

  T* operator[](int x) { return cells_.data() + x * kRows; }
  const T* operator[](int x) const { return cells_.data() + x * kRows; }
  T* data() { return cells_.data(); }
  const T* data() const { return cells_.data(); }

 private:
  std::array<T, kColumns * kRows> cells_{};
};

using PixelGrid = FrameGrid<int32_t>;
using ValueGrid = FrameGrid<double>;

}  // namespace earsight
