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

// The longest sound decoded: ten minutes at 44100 Hz, 106 MB in memory. A tram
// sound lasts seconds; a longer file is refused rather than held.
inline constexpr int64_t kMaxSoundFrames = int64_t{10} * 60 * 44100;
// Sample rates outside these are no sound anyone recorded.
inline constexpr int kMinSoundRate = 1000;
inline constexpr int kMaxSoundRate = 768000;

// Decodes a sound file (MP3, WAV, FLAC, Ogg...) with libsndfile; mono is spread
// to both channels and other rates are resampled. Raises AppError naming the
// file when it cannot be read ("Cannot open"), or when its contents cannot be
// decoded, its rate is outside the bounds above or it lasts longer than the cap
// ("Cannot decode"), with the reason. maxFrames: the cap, in frames at 44100 Hz.
DecodedSound DecodeSoundFile(const QString& path, int64_t maxFrames = kMaxSoundFrames);

// Finds a file by name: in the working folder first, then in each data folder.
// Returns the path, or an empty string. `searched` receives the folders tried.
QString FindSoundFile(const QString& name, const QStringList& dataFolders, QStringList* searched);

}  // namespace earsight
