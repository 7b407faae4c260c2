#include "BitmapFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include "core/Errors.h"

namespace earsight {

namespace {

uint32_t Read32(const QByteArray& b, int at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t Read16(const QByteArray& b, int at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// BMP files are checked against their own header before any decoder sees them:
// a claimed size beyond reason is refused, and uncompressed pixel data that the
// file is too short to hold is a truncated file (decoders pad it silently).
void CheckBmpHeader(const QString& path, qint64 fileSize) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray head = file.read(54);
  if (head.size() < 30 || !head.startsWith("BM")) return;
  const uint32_t dataOffset = Read32(head, 10);
  const uint32_t infoSize = Read32(head, 14);
  int64_t width = 0, height = 0;
  uint16_t bits = 0;
  uint32_t compression = 0;
  if (infoSize == 12) {  // the old core header
    width = Read16(head, 18);
    height = Read16(head, 20);
    bits = Read16(head, 24);
  } else if (head.size() >= 34) {
    width = static_cast<int32_t>(Read32(head, 18));
    height = static_cast<int32_t>(Read32(head, 22));
    bits = Read16(head, 28);
    compression = Read32(head, 30);
  }
  width = width < 0 ? -width : width;
  height = height < 0 ? -height : height;
  if (width > kMaxImageSide || height > kMaxImageSide) {
    throw AppError(QStringLiteral("Cannot load \"%1\": its header claims %2 x %3 pixels, more than %4 a side")
                       .arg(path)
                       .arg(width)
                       .arg(height)
                       .arg(kMaxImageSide));
  }
  if (compression == 0 && bits > 0) {
    const int64_t stride = ((width * bits + 31) / 32) * 4;
    if (static_cast<int64_t>(dataOffset) + stride * height > fileSize) {
      throw AppError(QStringLiteral("Cannot load \"%1\": not a valid bitmap (the file is truncated)").arg(path));
    }
  }
}

}  // namespace

QImage LoadBitmapFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) throw AppError(QStringLiteral("Cannot open file \"%1\": the file does not exist").arg(path));
  if (!info.isFile() || !info.isReadable())
    throw AppError(QStringLiteral("Cannot open file \"%1\": the file cannot be read").arg(path));

  CheckBmpHeader(path, info.size());
  QImageReader reader(path);
  reader.setAutoTransform(false);
  // A header may claim any size: refuse absurd ones before any pixel is allocated.
  reader.setAllocationLimit(256);
  const QSize claimed = reader.size();
  if (claimed.isValid() && (claimed.width() > kMaxImageSide || claimed.height() > kMaxImageSide)) {
    throw AppError(QStringLiteral("Cannot load \"%1\": its header claims %2 x %3 pixels, more than %4 a side")
                       .arg(path)
                       .arg(claimed.width())
                       .arg(claimed.height())
                       .arg(kMaxImageSide));
  }
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    throw AppError(QStringLiteral("Cannot load \"%1\": not a valid bitmap (%2)").arg(path, reader.errorString()));
  }
  return image;
}

void SaveBitmapFile(const QImage& image, const QString& path) {
  QImageWriter writer(path, "bmp");
  const QImage rgb = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull() || !writer.write(rgb)) {
    throw AppError(QStringLiteral("Cannot create file \"%1\": %2").arg(path, writer.errorString()));
  }
}

}  // namespace earsight
