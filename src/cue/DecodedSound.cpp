#include "DecodedSound.h"

#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <cmath>

#include "core/Errors.h"

namespace earsight {

namespace {

constexpr int kRate = 44100;

struct SndFileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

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

  auto at = [&](int64_t frame, int channel) {
    const int c = info.channels == 1 ? 0 : channel;
    return source[static_cast<size_t>(frame * info.channels + c)];
  };
  const double step = static_cast<double>(info.samplerate) / kRate;
  const int64_t outFrames = static_cast<int64_t>(std::floor((inFrames - 1) / step)) + 1;
  DecodedSound sound;
  sound.samples.resize(static_cast<size_t>(outFrames) * 2);
  for (int64_t i = 0; i < outFrames; ++i) {
    const double position = i * step;
    const int64_t left = static_cast<int64_t>(position);
    const int64_t right = std::min(left + 1, inFrames - 1);
    const float fraction = static_cast<float>(position - left);
    for (int channel = 0; channel < 2; ++channel) {
      const float v = at(left, channel) + (at(right, channel) - at(left, channel)) * fraction;
      sound.samples[static_cast<size_t>(2 * i + channel)] =
          static_cast<int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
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
