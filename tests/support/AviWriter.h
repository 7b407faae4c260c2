#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace earsight::testing {

// Writes frames as an uncompressed 24-bit AVI file, which the media back end
// decodes without any codec: a small, exact video for tests of video sources.
// All frames must share one size whose width is a multiple of 4.
bool WriteRawAvi(const QString& path, const QList<QImage>& frames, int framesPerSecond);

}  // namespace earsight::testing
