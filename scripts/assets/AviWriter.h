#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace earsight::assets {

enum class AviCodec {
  Raw,    // uncompressed 24-bit frames: exact, large
  Mjpeg,  // one JPEG per frame: small
};

// Writes frames as an AVI file that the media back end decodes with its stock
// plugins. All frames share one size; for Raw its width must be a multiple of 4.
bool WriteAvi(const QString& path, const QList<QImage>& frames, int framesPerSecond, AviCodec codec,
              int jpegQuality = 85);

}  // namespace earsight::assets
