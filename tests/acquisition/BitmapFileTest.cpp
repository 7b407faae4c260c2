#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "acquisition/BitmapFile.h"
#include "core/Errors.h"

namespace earsight {
namespace {

QByteArray BmpHeader(int32_t width, int32_t height, uint32_t dataBytes) {
  QByteArray bytes;
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.append(char((v >> (8 * i)) & 0xFF)); };
  auto put16 = [&](uint16_t v) { bytes.append(char(v & 0xFF)); bytes.append(char(v >> 8)); };
  bytes.append("BM");
  put32(54 + dataBytes);
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<uint32_t>(width));
  put32(static_cast<uint32_t>(height));
  put16(1);
  put16(24);
  put32(0);
  put32(dataBytes);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  return bytes;
}

class BitmapFile : public ::testing::Test {
 protected:
  QString Write(const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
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
    return QString();
  }
  QTemporaryDir dir;
};

TEST_F(BitmapFile, SavedFrameLoadsBackWithTheSameColours) {
  QImage frame(3, 2, QImage::Format_RGB32);
  frame.fill(qRgb(10, 20, 30));
  frame.setPixel(2, 1, qRgb(255, 0, 7));
  const QString path = dir.filePath(QStringLiteral("f.bmp"));
  SaveBitmapFile(frame, path);
  const QImage loaded = LoadBitmapFile(path);
  ASSERT_EQ(loaded.size(), QSize(3, 2));
  EXPECT_EQ(loaded.pixel(0, 0), qRgb(10, 20, 30));
  EXPECT_EQ(loaded.pixel(2, 1), qRgb(255, 0, 7));
}

TEST_F(BitmapFile, BadFilesRaiseErrorsNamingTheFile) {
  QByteArray pixels(3 * 4 * 4, '\x40');
  const struct {
    const char* name;
    QByteArray bytes;
    const char* says;
  } cases[] = {
      {"empty.bmp", QByteArray(), "not a valid bitmap"},
      {"text.bmp", QByteArray("hello, this is no picture"), "not a valid bitmap"},
      {"truncated.bmp", BmpHeader(4, 4, 48) + pixels.left(10), "not a valid bitmap"},
      {"huge.bmp", BmpHeader(200000, 200000, 48) + pixels, "header claims"},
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
