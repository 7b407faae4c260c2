#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace earsight::testing {

// A BMP file laid out field by field, so that tests can write valid files and
// files that break any one rule of the format.
struct BmpLayout {
  uint32_t headerSize = 40;  // 12 (the old core header), 40, 108 (v4), 124 (v5), or anything else
  int32_t width = 4;
  int32_t height = 4;        // negative: rows top-down
  uint16_t planes = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;  // kRgb, kRle8, kRle4, kBitfields
  uint32_t coloursUsed = 0;  // the header's count of palette entries; 0: all of them
  std::vector<uint32_t> palette;  // 0xRRGGBB entries, written after the header
  // Red, green, blue and alpha masks: inside a v4/v5 header, or after a 40-byte
  // header with kBitfields (three of them).
  std::vector<uint32_t> masks;
  QByteArray pixels;         // the pixel data as stored
  std::optional<uint32_t> dataOffset;  // default: just after the palette
};

inline constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3;

QByteArray BmpFile(const BmpLayout& layout);

// Pixel rows as a BMP stores them uncompressed: bits per pixel packed from the
// most significant end, each row padded to four bytes. value(x, y) is the pixel
// (an index, or the colour's bytes from the lowest) of stored row y.
QByteArray PackedRows(int width, int height, int bits, const std::function<uint32_t(int x, int y)>& value);

}  // namespace earsight::testing
