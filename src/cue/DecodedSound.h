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

// The limits keep decoding short, as it happens at every start of a tram cue
// and holds up the start until it is done: a tram sound is a loop of seconds,
// and the worst file within them decodes in under 0.2 s on a desktop machine,
// so in a second or two on a small ARM board.
// The longest sound decoded: twenty seconds at 44100 Hz.
inline constexpr int64_t kMaxSoundFrames = int64_t{20} * 44100;
// The most frames read from a file: twenty seconds at 48000 Hz. Resampling
// costs by the frames read, so a file of a higher rate may last less (10 s at
// 96000 Hz, 1.25 s at 768000 Hz).
inline constexpr int64_t kMaxSoundInputFrames = int64_t{20} * 48000;
// Sample rates outside these are no sound anyone recorded.
inline constexpr int kMinSoundRate = 1000;
inline constexpr int kMaxSoundRate = 768000;

// Decodes a sound file (MP3, WAV, FLAC, Ogg...) with libsndfile; mono is spread
// to both channels and other rates are resampled. Raises AppError naming the
// file when it cannot be read ("Cannot open"), or when its contents cannot be
// decoded, its rate is outside the bounds above or it lasts longer than a cap
// ("Cannot decode"), with the reason. maxFrames: the cap on the result, in
// frames at 44100 Hz; maxInputFrames: the cap on the frames read, at the
// file's rate. The libraries' own messages are kept off stderr meanwhile.
DecodedSound DecodeSoundFile(const QString& path, int64_t maxFrames = kMaxSoundFrames,
                             int64_t maxInputFrames = kMaxSoundInputFrames);

// Finds a file by name: in the working folder first, then in each data folder.
// Returns the path, or an empty string. `searched` receives the folders tried.
QString FindSoundFile(const QString& name, const QStringList& dataFolders, QStringList* searched);

}  // namespace earsight
