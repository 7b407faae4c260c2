#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace earsight {

// A whole sound file decoded into memory as 16-bit stereo at 44100 frames per
// second, left sample first.
struct DecodedSound {
  std::vector<int16_t> samples;
  int64_t Frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

// Decodes a sound file (MP3, WAV, FLAC, Ogg...) with libsndfile; mono is spread
// to both channels and other rates are resampled. Raises AppError naming the
// file when it cannot be read or decoded.
DecodedSound DecodeSoundFile(const QString& path);

// Finds a file by name: in the working folder first, then in each data folder.
// Returns the path, or an empty string. `searched` receives the folders tried.
QString FindSoundFile(const QString& name, const QStringList& dataFolders, QStringList* searched);

}  // namespace earsight
