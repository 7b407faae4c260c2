/*
 * Builds BMP files in memory for tests, including ones whose headers make false claims. BmpFile
 * collects the info header, masks and palette first, because the 14-byte file header in front of
 * them needs their length, and then joins these parts and the stored pixels. PackedRows makes
 * uncompressed rows that can serve as those pixels. Multi-byte numbers are written lowest byte
 * first.
 */
#include "BmpBuilder.h"

namespace earsight::testing {

namespace {

constexpr uint32_t kMaxGap = 4096;

void Put16(QByteArray& out, uint16_t v) {
  out.append(char(v & 0xFF));
  out.append(char(v >> 8));
}
void Put32(QByteArray& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

QByteArray BmpFile(const BmpLayout& layout) {
  QByteArray info;
  Put32(info, layout.headerSize);
  if (layout.headerSize == 12) {
    Put16(info, static_cast<uint16_t>(layout.width));
    Put16(info, static_cast<uint16_t>(layout.height));
    Put16(info, layout.planes);
    Put16(info, layout.bits);
  } else {
    Put32(info, static_cast<uint32_t>(layout.width));
    Put32(info, static_cast<uint32_t>(layout.height));
    Put16(info, layout.planes);
    Put16(info, layout.bits);
    Put32(info, layout.compression);
    Put32(info, static_cast<uint32_t>(layout.pixels.size()));
    Put32(info, 2835);  // 72 dots per inch, both ways
    Put32(info, 2835);
    Put32(info, layout.coloursUsed);
    Put32(info, 0);
    // Masks in a longer header start at byte 40 and count towards its size: with four of them, a
    // 108-byte header stands at 56 bytes and is padded with 52 zeros.
    if (layout.headerSize > 40) {
      for (uint32_t mask : layout.masks) Put32(info, mask);
    }
    // The rest of a longer header (colour space, gamma, profile) stays zero; an
    // absurd size is only a claim.
    if (info.size() < qsizetype(layout.headerSize) && layout.headerSize <= kMaxGap)
      info.append(QByteArray(layout.headerSize - info.size(), '\0'));
    if (layout.headerSize == 40) {
      for (uint32_t mask : layout.masks) Put32(info, mask);
    }
  }
  for (uint32_t colour : layout.palette) {
    info.append(char(colour & 0xFF));
    info.append(char((colour >> 8) & 0xFF));
    info.append(char((colour >> 16) & 0xFF));
    if (layout.headerSize != 12) info.append('\0');
  }
  // The default counts the file header and all of info: 14 + 40 = 54 for a 40-byte header without
  // masks or palette.
  const uint32_t offset = layout.dataOffset.value_or(14 + static_cast<uint32_t>(info.size()));
  QByteArray file("BM");
  Put32(file, static_cast<uint32_t>(14 + info.size() + layout.pixels.size()));
  Put32(file, 0);
  Put32(file, offset);
  file += info;
  // An offset beyond the headers leaves a gap; one inside them is only a claim.
  if (offset > uint32_t(file.size()) && offset - file.size() <= kMaxGap) file.append(QByteArray(offset - file.size(), '\0'));
  return file + layout.pixels;
}

QByteArray PackedRows(int width, int height, int bits, const std::function<uint32_t(int x, int y)>& value) {
  // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which gives
  // 16 bytes.
  const int stride = ((width * bits + 31) / 32) * 4;
  QByteArray out(qsizetype(stride) * height, '\0');
  for (int y = 0; y < height; ++y) {
    char* row = out.data() + qsizetype(stride) * y;
    for (int x = 0; x < width; ++x) {
      const uint32_t v = value(x, y);
      if (bits >= 8) {
        for (int b = 0; b < bits / 8; ++b) row[x * bits / 8 + b] = char((v >> (8 * b)) & 0xFF);
      } else {
        const int bit = x * bits;
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        const int shift = 8 - bits - bit % 8;
        row[bit / 8] = char(uint8_t(row[bit / 8]) | ((v & ((1u << bits) - 1)) << shift));
      }
    }
  }
  return out;
}

}  // namespace earsight::testing
