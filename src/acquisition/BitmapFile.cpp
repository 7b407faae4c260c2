#include "BitmapFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include "core/Errors.h"
#include "platform/LibraryOutput.h"

namespace earsight {

namespace {

uint32_t Read32(const QByteArray& b, int at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t Read16(const QByteArray& b, int at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// A claimed size beyond either cap is refused before a decoder allocates it.
void CheckClaimedSize(const QString& path, int64_t width, int64_t height) {
  const QString claims = QStringLiteral("Cannot load \"%1\": its header claims %2 x %3 pixels").arg(path).arg(width).arg(height);
  if (width > kMaxImageSide || height > kMaxImageSide)
    throw AppError(QStringLiteral("%1, more than %2 a side").arg(claims).arg(kMaxImageSide));
  if (width * height > kMaxImagePixels) {
    throw AppError(QStringLiteral("%1, %2 in all, more than the %3 (%4 x %4) a picture may have")
                       .arg(claims)
                       .arg(width * height)
                       .arg(kMaxImagePixels)
                       .arg(kMaxImageSquareSide));
  }
}

// BMP files are checked against their own header before any decoder sees them:
// a claimed size beyond reason is refused, and uncompressed pixel data that the
// file is too short to hold is a truncated file (decoders would leave the rest
// of the picture as they found it).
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
  CheckClaimedSize(path, width, height);
  // Uncompressed, plain or with colour masks.
  const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
  if (uncompressed && bits > 0) {
    const int64_t stride = ((width * bits + 31) / 32) * 4;
    if (static_cast<int64_t>(dataOffset) + stride * height > fileSize) {
      throw AppError(QStringLiteral("Cannot load \"%1\": not a valid bitmap (the file is truncated)").arg(path));
    }
  }
}

// A palette may list fewer colours than its pixels' indices reach, and drawing
// such an image reads past the table. The entries left out are black, as the
// Windows loader takes them, so the same file always gives the same picture.
void PadColourTable(QImage& image) {
  const QImage::Format format = image.format();
  if (format != QImage::Format_Indexed8 && format != QImage::Format_Mono && format != QImage::Format_MonoLSB) return;
  const int indices = 1 << image.depth();
  if (image.colorCount() >= indices) return;
  QList<QRgb> table = image.colorTable();
  table.resize(indices, qRgb(0, 0, 0));
  image.setColorTable(table);
}

// What the largest picture allowed takes at four bytes a pixel.
constexpr int kAllocationLimitMiB = static_cast<int>(kMaxImagePixels * 4 >> 20);

// Decoders leave the pixels they never reach (runs that skip some, data that
// ends early) as the memory held them. Handed a cleared picture of the shape
// they decode to, they fill that one instead, so the pixels left out are black
// and a file always gives one picture. Null when the shape is not known or is
// beyond the allocation limit (the reader then refuses it).
QImage ClearedPicture(const QSize& size, QImage::Format format) {
  if (!size.isValid() || size.isEmpty() || format == QImage::Format_Invalid) return QImage();
  const int64_t rowBytes = (int64_t(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
  if (rowBytes * size.height() >= int64_t(kAllocationLimitMiB) << 20) return QImage();
  QImage picture(size, format);
  picture.fill(0);
  return picture;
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
  // A header may claim any size: refuse absurd ones before any pixel is
  // allocated. A format whose size is known only once decoded meets the
  // allocation limit, which is the pixel cap's.
  reader.setAllocationLimit(kAllocationLimitMiB);
  QSize claimed;
  QImage::Format format = QImage::Format_Invalid;
  {
    const LibraryOutputMuted decoders;  // libpng prints its complaints itself
    claimed = reader.size();
    format = reader.imageFormat();
  }
  if (claimed.isValid()) CheckClaimedSize(path, claimed.width(), claimed.height());
  QImage image = ClearedPicture(claimed, format);
  bool read = false;
  {
    const LibraryOutputMuted decoders;
    read = reader.read(&image);
  }
  if (!read || image.isNull()) {
    throw AppError(QStringLiteral("Cannot load \"%1\": not a valid bitmap (%2)").arg(path, reader.errorString()));
  }
  PadColourTable(image);
  return image;
}

void SaveBitmapFile(const QImage& image, const QString& path) {
  const auto fail = [&path](const QString& reason) {
    throw AppError(QStringLiteral("Cannot create file \"%1\": %2").arg(path, reason));
  };
  const QImage rgb = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) fail(QStringLiteral("the frame is empty"));
  QBuffer encoded;
  encoded.open(QIODevice::WriteOnly);
  QImageWriter writer(&encoded, "bmp");
  if (!writer.write(rgb)) fail(writer.errorString());
  // Written under a temporary name beside it and renamed when complete, so a
  // failed save leaves neither a partial file nor a damaged older one.
  QSaveFile file(path);
  // Unbuffered: a tail left in Qt's buffer is written at commit(), whose failure
  // QSaveFile does not notice; it would put a shortened picture in place.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) fail(file.errorString());
  // A write can take only part of the data without an error (the disk filled
  // up): the next one then fails with the system's reason.
  const QByteArray& bytes = encoded.data();
  for (qsizetype done = 0; done < bytes.size();) {
    const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
    if (written <= 0) fail(file.errorString());
    done += written;
  }
  if (!file.commit()) fail(file.errorString());
}

}  // namespace earsight
