#pragma once

#include <QImage>
#include <QString>
#include <cstdint>

namespace earsight {

// Loads an image file as a frame bitmap. Raises AppError naming the file when it
// is missing, unreadable, not an image, truncated, or claims a size beyond
// kMaxImageSide pixels a side or kMaxImagePixels in all (refused from its
// header, before its pixels are allocated). The same file always gives the
// same picture: colours missing from a short palette and pixels the file does
// not reach are black. The decoders' own messages are kept off stderr.
QImage LoadBitmapFile(const QString& path);

// Saves a frame bitmap as a 24-bit BMP file, complete or not at all (an older
// file of that name stays as it was); raises AppError naming the file, with the
// system's reason.
void SaveBitmapFile(const QImage& image, const QString& path);

inline constexpr int kMaxImageSide = 16384;
// The pixels of 8192 x 8192, 256 MiB at four bytes a pixel as the analysis
// holds them: far beyond any camera's frame, and what a small board can still
// analyse.
inline constexpr int kMaxImageSquareSide = 8192;
inline constexpr int64_t kMaxImagePixels = int64_t{kMaxImageSquareSide} * kMaxImageSquareSide;

}  // namespace earsight
