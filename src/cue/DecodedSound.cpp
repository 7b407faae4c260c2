#include "DecodedSound.h"

#include <samplerate.h>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Errors.h"

namespace earsight {

namespace {

constexpr int kRate = 44100;

struct SndFileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

// libsndfile scales 16-bit samples by 1/32768, so this brings a 16-bit file's
// samples back exactly.
int16_t ToSample(float v) { return static_cast<int16_t>(std::clamp(std::lrint(v * 32768.0f), -32768L, 32767L)); }

// Band-limited conversion to 44100 Hz: linear interpolation would fold the
// high partials of a 48 kHz recording back as audible whistles.
std::vector<float> Resample(const std::vector<float>& source, int channels, int rate, const QString& path) {
  const double ratio = static_cast<double>(kRate) / rate;
  if (src_is_valid_ratio(ratio) == 0)
    throw AppError(QStringLiteral("Cannot decode \"%1\": its sample rate of %2 Hz is not supported").arg(path).arg(rate));
  const long inFrames = static_cast<long>(source.size()) / channels;
  std::vector<float> out(static_cast<size_t>(std::ceil(inFrames * ratio) + 1) * channels);
  SRC_DATA data{};
  data.data_in = source.data();
  data.data_out = out.data();
  data.input_frames = inFrames;
  data.output_frames = static_cast<long>(out.size()) / channels;
  data.src_ratio = ratio;
  if (const int error = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, channels); error != 0)
    throw AppError(QStringLiteral("Cannot decode \"%1\": %2").arg(path, QString::fromUtf8(src_strerror(error))));
  out.resize(static_cast<size_t>(data.output_frames_gen) * channels);
  return out;
}

}  // namespace

DecodedSound DecodeSoundFile(const QString& path) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
  if (!file) {
    throw AppError(QStringLiteral("Cannot open \"%1\": %2").arg(path, QString::fromLocal8Bit(sf_strerror(nullptr))));
  }
  if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
    throw AppError(QStringLiteral("Cannot open \"%1\": not a sound file").arg(path));
  }
  // Reads in chunks: MP3 streams do not always know their length in advance.
  std::vector<float> source;
  std::vector<float> chunk(4096 * static_cast<size_t>(info.channels));
  for (;;) {
    const sf_count_t got = sf_readf_float(file.get(), chunk.data(), 4096);
    if (got <= 0) break;
    source.insert(source.end(), chunk.begin(), chunk.begin() + got * info.channels);
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    throw AppError(QStringLiteral("Cannot decode \"%1\": %2").arg(path, QString::fromLocal8Bit(sf_strerror(file.get()))));
  }
  const int64_t inFrames = static_cast<int64_t>(source.size() / info.channels);
  if (inFrames == 0) throw AppError(QStringLiteral("Cannot decode \"%1\": it holds no sound").arg(path));

  // Mono stays one channel through the resampler and is spread afterwards; of
  // more channels the first two are kept.
  const int channels = info.channels == 1 ? 1 : 2;
  if (info.channels > 2) {
    for (int64_t i = 0; i < inFrames; ++i) {
      source[static_cast<size_t>(2 * i)] = source[static_cast<size_t>(i * info.channels)];
      source[static_cast<size_t>(2 * i + 1)] = source[static_cast<size_t>(i * info.channels + 1)];
    }
    source.resize(static_cast<size_t>(inFrames) * 2);
  }
  if (info.samplerate != kRate) source = Resample(source, channels, info.samplerate, path);

  const int64_t outFrames = static_cast<int64_t>(source.size()) / channels;
  DecodedSound sound;
  sound.samples.resize(static_cast<size_t>(outFrames) * 2);
  for (int64_t i = 0; i < outFrames; ++i) {
    for (int channel = 0; channel < 2; ++channel) {
      const float v = source[static_cast<size_t>(i * channels + (channels == 1 ? 0 : channel))];
      sound.samples[static_cast<size_t>(2 * i + channel)] = ToSample(v);
    }
  }
  return sound;
}

QString FindSoundFile(const QString& name, const QStringList& dataFolders, QStringList* searched) {
  QStringList folders{QDir::currentPath()};
  for (const QString& folder : dataFolders)
    if (!folder.isEmpty() && !folders.contains(QDir::cleanPath(folder))) folders << QDir::cleanPath(folder);
  if (searched != nullptr) *searched = folders;
  for (const QString& folder : folders) {
    const QFileInfo candidate(QDir(folder), name);
    if (candidate.isFile()) return candidate.filePath();
  }
  return QString();
}

}  // namespace earsight
