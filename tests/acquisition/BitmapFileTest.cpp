/*
 * Checks that a saved bitmap loads back with its colours, that bad files and paths raise an
 * AppError naming the path, and that indices past a short palette come out black. Most inputs are
 * described as a BmpLayout, turned into bytes by BmpFile, written to disk and read by
 * LoadBitmapFile. GoogleTest makes a new fixture for each test, so each has its own temporary
 * folder and file names cannot clash between tests.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "acquisition/BitmapFile.h"
#include "core/Errors.h"
#include "support/BmpBuilder.h"

namespace earsight {
namespace {

// A 24-bit picture of width x height whose stored pixel data is pixels.
QByteArray Rgb24(int32_t width, int32_t height, const QByteArray& pixels) {
  testing::BmpLayout layout;
  layout.width = width;
  layout.height = height;
  layout.pixels = pixels;
  return testing::BmpFile(layout);
}

class BitmapFile : public ::testing::Test {
 protected:
  QString Write(const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. Opening for
    // writing empties an existing file, so one name can be used again and again.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  // The message of the error LoadBitmapFile raises, or "" when it loads.
  static QString LoadError(const QString& path) {
    try {
      LoadBitmapFile(path);
    } catch (const AppError& e) {
      return e.Message();
    }
    // A null message contains no path, so a bad file that loads after all fails the callers'
    // checks.
    return QString();
  }
  QTemporaryDir dir;
};

TEST_F(BitmapFile, SavedFrameLoadsBackWithTheSameColours) {
  QImage frame(3, 2, QImage::Format_RGB32);
  frame.fill(qRgb(10, 20, 30));
  // The odd pixel sits in the last column of the bottom row and its channels differ, so flipped
  // rows or swapped red and blue would show.
  frame.setPixel(2, 1, qRgb(255, 0, 7));
  const QString path = dir.filePath(QStringLiteral("f.bmp"));
  SaveBitmapFile(frame, path);
  const QImage loaded = LoadBitmapFile(path);
  ASSERT_EQ(loaded.size(), QSize(3, 2));
  EXPECT_EQ(loaded.pixel(0, 0), qRgb(10, 20, 30));
  EXPECT_EQ(loaded.pixel(2, 1), qRgb(255, 0, 7));
}

TEST_F(BitmapFile, BadFilesRaiseErrorsNamingTheFile) {
  // A 4 x 4 picture at 24 bits: 12 bytes a row, which needs no padding, so 48 in all. The
  // truncated case keeps 10 of them, and the huge one claims 200000 x 200000 with the same 48.
  QByteArray pixels(3 * 4 * 4, '\x40');
  const struct {
    const char* name;
    QByteArray bytes;
    const char* says;
  } cases[] = {
      {"empty.bmp", QByteArray(), "not a valid bitmap"},
      {"text.bmp", QByteArray("hello, this is no picture"), "not a valid bitmap"},
      {"truncated.bmp", Rgb24(4, 4, pixels.left(10)), "not a valid bitmap"},
      {"huge.bmp", Rgb24(200000, 200000, pixels), "header claims"},
  };
  for (const auto& c : cases) {
    const QString path = Write(c.name, c.bytes);
    const QString message = LoadError(path);
    EXPECT_TRUE(message.contains(path)) << c.name << ": " << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String(c.says))) << c.name << ": " << message.toStdString();
  }
  const QString missing = dir.filePath(QStringLiteral("missing.bmp"));
  EXPECT_TRUE(LoadError(missing).contains(missing));
  EXPECT_TRUE(LoadError(missing).contains(QLatin1String("does not exist")));
}

// Pixels that use indices past a short palette: the missing colours are black,
// in every indexed depth, so the same file always gives one picture. (The old
// 12-byte header has no colour count: its palette is always whole.)
TEST_F(BitmapFile, IndicesPastAShortPaletteAreBlack) {
  const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
  for (const uint32_t header : {40u, 108u, 124u}) {
    for (const int bits : {1, 4, 8}) {
      testing::BmpLayout layout;
      layout.headerSize = header;
      layout.width = 20;
      layout.height = 3;
      layout.bits = static_cast<uint16_t>(bits);
      // One bit has only the indices 0 and 1, so its table must hold a single colour for index 1
      // to be missing.
      layout.palette = bits == 1 ? std::vector<uint32_t>{0xFF0000} : std::vector<uint32_t>{0xFF0000, 0xFFFFFF};
      layout.coloursUsed = static_cast<uint32_t>(layout.palette.size());
      const int indices = 1 << bits;
      // At 4 bits x = 0, 1, 5 gives the indices 0, 13, 1: red, black, white. At 8 bits the indices
      // run 0, 13, 26 up to 247, so only x = 0 is in the table.
      layout.pixels = testing::PackedRows(20, 3, bits, [indices](int x, int) { return uint32_t(x * 13 % indices); });
      const std::string name = "header " + std::to_string(header) + ", " + std::to_string(bits) + " bits";
      const QString path = Write("short.bmp", testing::BmpFile(layout));
      QImage image;
      ASSERT_NO_THROW(image = LoadBitmapFile(path)) << name;
      ASSERT_EQ(image.size(), QSize(20, 3)) << name;
      for (int x = 0; x < 20; ++x) {
        const int index = x * 13 % indices;
        const QRgb expected = index == 0 ? red : index == 1 && bits > 1 ? white : black;
        for (int y = 0; y < 3; ++y) ASSERT_EQ(image.pixel(x, y), expected) << name << ", x " << x << ", index " << index;
      }
      // Drawn as the read-out draws it, too.
      const QImage drawn = image.convertToFormat(QImage::Format_RGB32);
      // Pixel 1 has index 1 at 1 bit and 13 at the other depths, past the palette each time.
      EXPECT_EQ(drawn.pixel(1, 0), image.pixel(1, 0)) << name;
    }
  }
}

TEST_F(BitmapFile, SavingIntoAnUnwritableFolderRaisesAnError) {
  QImage frame(2, 2, QImage::Format_RGB32);
  frame.fill(Qt::white);
  const QString path = dir.filePath(QStringLiteral("no/such/folder/f.bmp"));
  try {
    SaveBitmapFile(frame, path);
    FAIL() << "saved into a missing folder";
  } catch (const AppError& e) {
    EXPECT_TRUE(e.Message().contains(path));
  }
}

}  // namespace
}  // namespace earsight
