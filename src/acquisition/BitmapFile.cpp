#include "BitmapFile.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include "platform/Errors.h"

namespace earsight {

QImage LoadBitmapFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) throw AppError(QStringLiteral("Cannot open file \"%1\": the file does not exist").arg(path));
  if (!info.isFile() || !info.isReadable())
    throw AppError(QStringLiteral("Cannot open file \"%1\": the file cannot be read").arg(path));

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
