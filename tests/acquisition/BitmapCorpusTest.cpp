// Valid and malformed BMP files, and seeded random mutations of them, replayed
// through the loader, the pixel read-out and the whole analysis pass, as
// 'earsight analyse' runs it. Each file must load to the same picture every
// time or be refused with an AppError; in the sanitizer build a bad read or
// write fails it.
#include <gtest/gtest.h>
#include <malloc.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "acquisition/BitmapFile.h"
#include "acquisition/PixelReadout.h"
#include "commands/AnalysePass.h"
#include "commands/LibraryMessages.h"
#include "core/Errors.h"
#include "support/BmpBuilder.h"

namespace earsight::testing {
namespace {

struct Seed {
  std::string name;
  QByteArray bytes;
};

uint32_t Grey(uint32_t level) { return level * 0x010101u; }

std::vector<uint32_t> GreyPalette(int count) {
  std::vector<uint32_t> palette;
  for (int i = 0; i < count; ++i) palette.push_back(Grey(static_cast<uint32_t>(255 * i / std::max(count - 1, 1))));
  return palette;
}

// A valid 8-bit RLE stream for a width x height picture: each row one run and
// a literal, then the end of the bitmap.
QByteArray Rle8Rows(int width, int height) {
  QByteArray out;
  for (int y = 0; y < height; ++y) {
    out.append(char(width - 3)).append(char(y * 30));
    out.append('\0').append('\3').append(char(10)).append(char(200)).append(char(90)).append('\0');
    out.append('\0').append('\0');
  }
  return out.append('\0').append('\1');
}

QByteArray Rle4Rows(int width, int height) {
  QByteArray out;
  for (int y = 0; y < height; ++y) {
    out.append(char(width - 4)).append(char(0x1E));
    out.append('\0').append('\4').append(char(0x3C)).append(char(0x5A));
    out.append('\0').append('\0');
  }
  return out.append('\0').append('\1');
}

BmpLayout Picture(int width, int height, int bits, const QByteArray& pixels, uint32_t compression = kRgb,
                  std::vector<uint32_t> palette = {}) {
  BmpLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bits = static_cast<uint16_t>(bits);
  layout.compression = compression;
  layout.palette = std::move(palette);
  layout.pixels = pixels;
  return layout;
}

std::vector<Seed> Seeds() {
  std::vector<Seed> seeds;
  auto add = [&seeds](const char* name, const BmpLayout& layout) { seeds.push_back({name, BmpFile(layout)}); };
  auto rows = [](int width, int height, int bits) {
    return PackedRows(width, height, bits, [](int x, int y) { return static_cast<uint32_t>(x * 37 + y * 101 + 7); });
  };

  const BmpLayout rgb24 = Picture(7, 5, 24, rows(7, 5, 24));
  add("rgb24", rgb24);
  BmpLayout topDown = rgb24;
  topDown.height = -5;
  add("rgb24-top-down", topDown);

  for (const uint32_t header : {40u, 108u, 124u}) {
    BmpLayout rgb32 = Picture(6, 4, 32, rows(6, 4, 32));
    rgb32.headerSize = header;
    add(("rgb32-header" + std::to_string(header)).c_str(), rgb32);
    BmpLayout fields = rgb32;
    fields.compression = kBitfields;
    fields.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    if (header > 40) fields.masks.push_back(0xFF000000);
    add(("bitfields32-header" + std::to_string(header)).c_str(), fields);
  }
  const BmpLayout rgb555 = Picture(5, 3, 16, rows(5, 3, 16));
  add("rgb555", rgb555);
  BmpLayout rgb565 = rgb555;
  rgb565.compression = kBitfields;
  rgb565.masks = {0xF800, 0x07E0, 0x001F};
  add("bitfields565", rgb565);
  BmpLayout oddMasks = rgb565;
  oddMasks.masks = {0, 0xFFFF, 0x8001};
  add("bitfields-odd-masks", oddMasks);
  BmpLayout overlapping = Picture(4, 4, 32, rows(4, 4, 32), kBitfields);
  overlapping.masks = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  add("bitfields-overlapping", overlapping);

  // Indexed pictures with full and with short palettes (indices past the table).
  for (const int bits : {1, 4, 8}) {
    const BmpLayout full = Picture(9, 4, bits, rows(9, 4, bits), kRgb, GreyPalette(1 << bits));
    add(("indexed" + std::to_string(bits)).c_str(), full);
    BmpLayout shortPalette = full;
    shortPalette.palette = {0xFF0000};
    shortPalette.coloursUsed = 1;
    add(("indexed" + std::to_string(bits) + "-one-colour").c_str(), shortPalette);
    BmpLayout noColours = full;
    noColours.palette.clear();
    noColours.coloursUsed = 0;
    add(("indexed" + std::to_string(bits) + "-palette-missing").c_str(), noColours);
    BmpLayout core = full;
    core.headerSize = 12;
    add(("core-indexed" + std::to_string(bits)).c_str(), core);
  }
  BmpLayout twoColours =
      Picture(16, 16, 8, PackedRows(16, 16, 8, [](int x, int y) { return static_cast<uint32_t>(x * 16 + y); }), kRgb,
              {0x000000, 0xFFFFFF});
  twoColours.coloursUsed = 2;
  add("indexed8-two-colours-all-indices", twoColours);
  BmpLayout manyColours = twoColours;
  manyColours.coloursUsed = 0xFFFFFFFF;
  add("indexed8-colour-count-huge", manyColours);
  manyColours.coloursUsed = 300;
  add("indexed8-colour-count-300", manyColours);
  BmpLayout core24 = rgb24;
  core24.headerSize = 12;
  add("core-rgb24", core24);

  // Run-length encoded, valid and with runs that break out of the picture.
  const BmpLayout rle8 = Picture(12, 6, 8, Rle8Rows(12, 6), kRle8, GreyPalette(256));
  add("rle8", rle8);
  const QByteArray badRle8[] = {
      QByteArray::fromHex("ff05ff05ff050001"),                  // runs far past the row
      QByteArray::fromHex("0002ffff0a0a0001"),                  // a delta past the bottom right
      QByteArray::fromHex("00ff0102030405"),                    // a literal longer than the data
      QByteArray::fromHex("0510"),                              // no end of line, no end of bitmap
      QByteArray::fromHex("000000000000000000000000000000000001"),  // more lines than rows
      QByteArray::fromHex("00"),                                // an escape cut short
      QByteArray::fromHex("0002"),                              // a delta cut short
  };
  for (size_t i = 0; i < std::size(badRle8); ++i) {
    BmpLayout bad = rle8;
    bad.pixels = badRle8[i];
    add(("rle8-bad-" + std::to_string(i)).c_str(), bad);
    BmpLayout shortPalette = bad;
    shortPalette.palette = {0x00FF00, 0x0000FF};
    shortPalette.coloursUsed = 2;
    add(("rle8-bad-short-palette-" + std::to_string(i)).c_str(), shortPalette);
  }
  const BmpLayout rle4 = Picture(12, 6, 4, Rle4Rows(12, 6), kRle4, GreyPalette(16));
  add("rle4", rle4);
  for (size_t i = 0; i < std::size(badRle8); ++i) {
    BmpLayout bad = rle4;
    bad.pixels = badRle8[i];
    add(("rle4-bad-" + std::to_string(i)).c_str(), bad);
  }
  BmpLayout rleWrongDepth = rle8;
  rleWrongDepth.compression = kRle4;
  add("rle4-on-8-bits", rleWrongDepth);
  BmpLayout rleOn24 = rgb24;
  rleOn24.compression = kRle8;
  add("rle8-on-24-bits", rleOn24);

  // Odd depths, planes, compressions and header sizes.
  for (const uint16_t bits : {0, 2, 3, 7, 12, 48, 64, 0xFFFF}) {
    BmpLayout odd = rgb24;
    odd.bits = bits;
    add(("depth-" + std::to_string(bits)).c_str(), odd);
  }
  BmpLayout planes = rgb24;
  planes.planes = 3;
  add("three-planes", planes);
  for (const uint32_t compression : {4u, 5u, 6u, 11u, 0xFFFFFFFFu}) {
    BmpLayout odd = rgb24;
    odd.compression = compression;
    add(("compression-" + std::to_string(compression)).c_str(), odd);
  }
  for (const uint32_t header : {0u, 13u, 16u, 39u, 41u, 52u, 56u, 64u, 100000u, 0xFFFFFFFFu}) {
    BmpLayout odd = rgb24;
    odd.headerSize = header;
    add(("header-size-" + std::to_string(header)).c_str(), odd);
  }

  // Sizes: none, negative, huge, and data that is not there.
  const std::pair<int32_t, int32_t> sizes[] = {{0, 0},     {0, 5},         {7, 0},          {-7, 5},
                                               {7, INT32_MIN}, {INT32_MIN, 1}, {100000, 1},   {1, 100000},
                                               {16384, 16384}, {16385, 2},   {353, 289},      {354, 290},
                                               {1, 1},     {40000, -40000}};
  for (const auto& [width, height] : sizes) {
    BmpLayout sized = rgb24;
    sized.width = width;
    sized.height = height;
    add(("size-" + std::to_string(width) + "x" + std::to_string(height)).c_str(), sized);
    BmpLayout sizedRle = rle8;
    sizedRle.width = width;
    sizedRle.height = height;
    add(("rle8-size-" + std::to_string(width) + "x" + std::to_string(height)).c_str(), sizedRle);
  }
  for (const uint32_t offset : {0u, 10u, 54u + 200u, 100000u, 0xFFFFFFFFu}) {
    BmpLayout shifted = rgb24;
    shifted.dataOffset = offset;
    add(("data-offset-" + std::to_string(offset)).c_str(), shifted);
  }
  const QByteArray whole = BmpFile(rgb24);
  for (const int length : {0, 1, 2, 13, 14, 20, 53, 54, 60, int(whole.size()) - 1}) {
    seeds.push_back({"truncated-at-" + std::to_string(length), whole.left(length)});
  }
  const QByteArray indexed = BmpFile(twoColours);
  seeds.push_back({"indexed8-truncated-in-palette", indexed.left(56)});
  return seeds;
}

// Random changes of the kinds that break decoders: bits and bytes, header fields
// set to boundary values, cuts, and bytes added or taken away.
class Mutator {
 public:
  explicit Mutator(uint32_t seed) : random_(seed) {}

  QByteArray Mutate(QByteArray bytes) {
    const int changes = 1 + Below(4);
    for (int i = 0; i < changes; ++i) Change(bytes);
    return bytes;
  }

 private:
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(random_() % static_cast<uint32_t>(n)); }

  void Change(QByteArray& bytes) {
    static constexpr uint32_t kBoundaries[] = {0,          1,          2,          0xFF,       0x100,
                                               0x7FFF,     0x8000,     0xFFFF,     0x10000,    353,
                                               289,        16384,      16385,      0x7FFFFFFF, 0x80000000,
                                               0xFFFFFFFF, 0xFFFFFFFE, 40,         108,        124};
    // The fields of the file header and of the 40-byte header.
    static constexpr int kFields[] = {2, 10, 14, 18, 22, 26, 28, 30, 34, 46, 50, 54, 58};
    // One draw a statement: the order of the draws must not depend on the compiler.
    const int size = static_cast<int>(bytes.size());
    switch (Below(7)) {
      case 0: {
        const int at = Below(size);
        const int bit = Below(8);
        if (size > 0) bytes[at] = char(uint8_t(bytes[at]) ^ (1u << bit));
        break;
      }
      case 1: {
        const int at = Below(size);
        const char value = char(random_() & 0xFF);
        if (size > 0) bytes[at] = value;
        break;
      }
      case 2: {
        const int at = kFields[Below(static_cast<int>(std::size(kFields)))];
        const uint32_t value = Below(4) == 0 ? random_() : kBoundaries[Below(static_cast<int>(std::size(kBoundaries)))];
        for (int b = 0; b < 4 && at + b < size; ++b) bytes[at + b] = char((value >> (8 * b)) & 0xFF);
        break;
      }
      case 3:
        bytes.truncate(Below(size + 1));
        break;
      case 4:
        for (int n = 1 + Below(16); n > 0; --n) bytes.append(char(random_() & 0xFF));
        break;
      case 5: {
        const int from = Below(size + 1);
        const int end = std::min(size, from + 1 + Below(32));
        for (int at = from; at < end; ++at) bytes[at] = char(random_() & 0xFF);
        break;
      }
      default: {
        const int at = Below(size + 1);
        const int count = 1 + Below(8);
        if (Below(2) == 0) {
          bytes.remove(at, count);
        } else {
          const char value = char(random_() & 0xFF);
          bytes.insert(at, QByteArray(count, value));
        }
        break;
      }
    }
  }

  std::mt19937 random_;
};

// What a file gives: the error that refused it, or the picture and the colours
// the read-out takes from it.
struct Outcome {
  QString error;
  QImage frame;
  std::vector<int32_t> pixels;  // Pixels within MaxX and MaxY, row by row
  int32_t maxX = -1;
};

// Loads a file and reads its pixels out as a grabbed frame's are. Memory that the
// loader leaves unwritten is filled with `perturb` (the C library's allocator
// does it on request), so reading it would show as a difference between two
// loads with different fillings.
Outcome Load(const QString& path, Unit1State& unit, Canvas& canvas, int perturb) {
  Outcome outcome;
  mallopt(M_PERTURB, perturb);
  try {
    outcome.frame = LoadBitmapFile(path);
  } catch (const AppError& e) {
    outcome.error = e.Message();
  }
  mallopt(M_PERTURB, 0);
  if (!outcome.error.isNull()) return outcome;
  // A picture with alpha is drawn over what the canvas shows: start from one grey.
  for (int y = 0; y < canvas.Height(); ++y) std::fill_n(canvas.Row(y), canvas.Width(), 0xFF808080u);
  unit.FrameBitmap = outcome.frame;
  LoadPixels(unit, canvas);
  outcome.maxX = unit.MaxX;
  for (int y = 0; y <= unit.MaxY; ++y)
    for (int x = 0; x <= unit.MaxX; ++x) outcome.pixels.push_back(unit.Pixels[x][y]);
  return outcome;
}

TEST(BitmapCorpus, EveryFileLoadsTheSameEachTimeOrIsRefusedAndNothingCrashes) {
  SilenceLibraryMessages();  // thousands of decoder warnings otherwise
  // In memory where there is a file system for it: thousands of files are written.
  const QString shm = QStringLiteral("/dev/shm");
  QTemporaryDir dir(QFileInfo(shm).isWritable() ? shm + QStringLiteral("/earsight-corpus-XXXXXX")
                                                : QDir::tempPath() + QStringLiteral("/earsight-corpus-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("input.bmp"));
  std::vector<Seed> inputs = Seeds();
  const size_t seedCount = inputs.size();
  Mutator mutator(20261217);
  constexpr int kMutantsPerSeed = 25;
  for (size_t s = 0; s < seedCount; ++s)
    for (int m = 0; m < kMutantsPerSeed; ++m)
      inputs.push_back({inputs[s].name + "-mutant-" + std::to_string(m), mutator.Mutate(inputs[s].bytes)});

  // EARSIGHT_CORPUS_TRACE=1 names each input before it runs (the last name
  // printed is the one that crashed) and tells how it loaded.
  const bool trace = qEnvironmentVariableIsSet("EARSIGHT_CORPUS_TRACE");
  auto unit = std::make_unique<Unit1State>();
  Canvas canvas(kFrameLeft + PixelGrid::kColumns, kFrameTop + PixelGrid::kRows);
  int loaded = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Seed& input = inputs[i];
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(input.bytes);
    file.close();
    if (trace) std::fprintf(stderr, "%s\n", input.name.c_str());
    const Outcome first = Load(path, *unit, canvas, 0x5A);
    const Outcome second = Load(path, *unit, canvas, 0xA5);
    if (trace) std::fprintf(stderr, "  %s\n", first.error.isNull() ? "loaded" : qPrintable(first.error));
    ASSERT_EQ(first.error, second.error) << input.name;
    if (!first.error.isNull()) {
      EXPECT_TRUE(first.error.contains(path)) << input.name << ": " << first.error.toStdString();
      continue;
    }
    ++loaded;
    EXPECT_EQ(first.frame, second.frame) << input.name;
    EXPECT_EQ(first.pixels, second.pixels) << input.name;
    // The whole pass of 'analyse': every mode for the made files, one mode in
    // turn for the mutants.
    const int turn = static_cast<int>(i % 5) - 1;
    for (int mode = i < seedCount ? -1 : turn; mode <= (i < seedCount ? 3 : turn); ++mode) {
      AnalyseSettings settings;
      settings.mode = mode;
      const std::string json = AnalyseFrameBitmap(first.frame, settings).json;
      const std::string begins = "{\n  \"MaxX\": " + std::to_string(first.maxX) + ",";
      EXPECT_EQ(json.substr(0, begins.size()), begins) << input.name;
    }
  }
  std::printf("[ replayed ] %zu BMP inputs (%zu made, %zu mutated): %d loaded, %zu refused\n", inputs.size(),
              seedCount, inputs.size() - seedCount, loaded, inputs.size() - loaded);
}

}  // namespace
}  // namespace earsight::testing
