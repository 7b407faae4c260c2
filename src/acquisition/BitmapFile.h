#pragma once

#include <QImage>
#include <QString>

namespace earsight {

// Loads an image file as a frame bitmap. Raises AppError naming the file when it
// is missing, unreadable, not an image, or claims a size beyond kMaxSide pixels
// a side (refused before its pixels are allocated).
QImage LoadBitmapFile(const QString& path);

// Saves a frame bitmap as a 24-bit BMP file; raises AppError naming the file.
void SaveBitmapFile(const QImage& image, const QString& path);

inline constexpr int kMaxImageSide = 16384;

}  // namespace earsight
