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
#include "core/Extended.h"
#include "platform/LibraryOutput.h"

namespace earsight {

namespace {

constexpr int kRate = 44100;
constexpr sf_count_t kChunkFrames = 4096;

struct SndFileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
struct ResamplerDeleter {
  void operator()(SRC_STATE* state) const { src_delete(state); }
};
using SoundFile = std::unique_ptr<SNDFILE, SndFileCloser>;

// libsndfile scales 16-bit samples by 1/32768, so this brings a 16-bit file's
// samples back exactly.
int16_t ToSample(float v) { return static_cast<int16_t>(std::clamp(std::lrint(v * 32768.0f), -32768L, 32767L)); }

// "1 h 23 min 20 s", "10 min", "0.5 s".
QString Duration(int64_t frames, int rate) {
  const double total = static_cast<double>(frames) / rate;
  const auto hours = static_cast<int64_t>(total / 3600);
  const auto minutes = static_cast<int64_t>((total - 3600.0 * static_cast<double>(hours)) / 60);
  const double seconds = std::floor((total - 3600.0 * static_cast<double>(hours) - 60.0 * static_cast<double>(minutes)) * 10) / 10;
  QStringList parts;
  if (hours > 0) parts << QStringLiteral("%1 h").arg(hours);
  if (minutes > 0) parts << QStringLiteral("%1 min").arg(minutes);
  if (seconds > 0 || parts.isEmpty()) parts << QStringLiteral("%1 s").arg(seconds);
  return parts.join(QLatin1Char(' '));
}

AppError Undecodable(const QString& path, const QString& reason) {
  return AppError(QStringLiteral("Cannot decode \"%1\": %2").arg(path, reason));
}

// Why libsndfile could not open a file that is there.
QString ContentsFault(const QString& path) {
  const QFileInfo file(path);
  if (file.isFile() && file.size() == 0) return QStringLiteral("the file is empty");
  const QString said = QString::fromLocal8Bit(sf_strerror(nullptr));
  // libsndfile says this of a name ending in .mp3 whose bytes hold no MPEG
  // stream: the file is there, its contents are the fault.
  if (file.isFile() && said.startsWith(QLatin1String("File does not exist")))
    return QStringLiteral("its %1 bytes hold no MP3 stream or other sound that libsndfile reads").arg(file.size());
  return QStringLiteral("libsndfile reads no sound in it (%1)").arg(said);
}

// libsndfile's MP3 decoder (mpg123) prints its notes on a damaged stream to
// stderr itself, while the file is opened (its length is scanned) and read:
// those calls are made with the libraries' output muted.
SoundFile OpenSound(const QString& path, SF_INFO& info) {
  SoundFile file;
  {
    const LibraryOutputMuted decoder;
    file.reset(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
  }
  if (file) return file;
  // Missing or unreadable: the system's reason. Anything else is the contents'.
  if (sf_error(nullptr) == SF_ERR_SYSTEM)
    throw AppError(QStringLiteral("Cannot open \"%1\": %2").arg(path, QString::fromLocal8Bit(sf_strerror(nullptr))));
  throw Undecodable(path, ContentsFault(path));
}

// frames: the file's length at its rate, or -1 where only "more than the cap"
// is known.
AppError TooManyFramesRead(const QString& path, int rate, int64_t frames, int64_t maxInputFrames) {
  const QString cap = Duration(maxInputFrames, rate);
  const QString lasts = frames < 0 ? QStringLiteral("more than the %1").arg(cap)
                                   : QStringLiteral("%1, longer than the %2").arg(Duration(frames, rate), cap);
  return Undecodable(path, QStringLiteral("at %1 Hz it lasts %2 a sound of that rate may last").arg(rate).arg(lasts));
}

// Refused before a sample is decoded: no channels, an absurd rate, or a length
// longer than a cap. The length libsndfile gives is the file's only for a
// regular file; from a pipe it is whatever the header claims, often "all
// there is", and the decoding counts instead. Returns the length at 44100 Hz
// where it is known, else 0.
int64_t CheckFormat(const QString& path, const SF_INFO& info, int64_t maxFrames, int64_t maxInputFrames) {
  if (info.channels < 1) throw Undecodable(path, QStringLiteral("it has no sound channels"));
  if (info.samplerate < kMinSoundRate || info.samplerate > kMaxSoundRate) {
    throw Undecodable(path, QStringLiteral("its sample rate of %1 Hz is outside %2 to %3 Hz")
                                .arg(info.samplerate)
                                .arg(kMinSoundRate)
                                .arg(kMaxSoundRate));
  }
  if (!QFileInfo(path).isFile() || info.frames < 0) return 0;
  const Ext lengthAt44100 = Ceil(static_cast<Ext>(info.frames) * kRate / info.samplerate);
  if (lengthAt44100 > maxFrames) {
    throw Undecodable(path, QStringLiteral("it lasts %1, longer than the %2 a sound may last")
                                .arg(Duration(info.frames, info.samplerate), Duration(maxFrames, kRate)));
  }
  if (info.frames > maxInputFrames)
    throw TooManyFramesRead(path, info.samplerate, info.frames, maxInputFrames);
  return IntegralToInt64(lengthAt44100);
}

// Keeps decoded frames of one or two channels as 16-bit stereo at 44100 Hz,
// resampling chunk by chunk, so memory holds the result and no more; refuses
// to keep more than the cap.
class StereoAt44100 {
 public:
  StereoAt44100(const QString& path, int channels, int rate, int64_t maxFrames)
      : path_(path), channels_(channels), maxFrames_(maxFrames) {
    if (rate == kRate) return;
    // Band-limited conversion: linear interpolation would fold the high
    // partials of a 48 kHz recording back as audible whistles.
    int error = 0;
    resampler_.reset(src_new(SRC_SINC_MEDIUM_QUALITY, channels, &error));
    if (!resampler_) throw Undecodable(path, QString::fromUtf8(src_strerror(error)));
    ratio_ = static_cast<double>(kRate) / rate;
    resampled_.resize(static_cast<size_t>(kChunkFrames) * channels);
  }

  void Add(const float* frames, long count) {
    if (resampler_) Resample(frames, count, false);
    else Keep(frames, count);
  }
  // The resampler's last frames, held back for the filter.
  void Finish() {
    static const float kNothing = 0;
    if (resampler_) Resample(&kNothing, 0, true);
  }

  DecodedSound sound;

 private:
  void Resample(const float* frames, long count, bool last) {
    SRC_DATA data{};
    data.data_in = frames;
    data.input_frames = count;
    data.src_ratio = ratio_;
    data.end_of_input = last ? 1 : 0;
    for (;;) {
      data.data_out = resampled_.data();
      data.output_frames = static_cast<long>(resampled_.size()) / channels_;
      if (const int error = src_process(resampler_.get(), &data); error != 0)
        throw Undecodable(path_, QString::fromUtf8(src_strerror(error)));
      Keep(resampled_.data(), data.output_frames_gen);
      data.data_in += data.input_frames_used * channels_;
      data.input_frames -= data.input_frames_used;
      const bool progressed = data.input_frames_used > 0 || data.output_frames_gen > 0;
      if (!progressed || (data.input_frames == 0 && !last)) return;
    }
  }

  void Keep(const float* frames, long count) {
    if (sound.Frames() + count > maxFrames_) {
      throw Undecodable(path_, QStringLiteral("it lasts more than the %1 a sound may last").arg(Duration(maxFrames_, kRate)));
    }
    // Mono is spread to both channels.
    for (long i = 0; i < count; ++i) {
      for (int channel = 0; channel < 2; ++channel)
        sound.samples.push_back(ToSample(frames[i * channels_ + (channels_ == 1 ? 0 : channel)]));
    }
  }

  const QString& path_;
  const int channels_;
  const int64_t maxFrames_;
  std::unique_ptr<SRC_STATE, ResamplerDeleter> resampler_;
  double ratio_ = 1;
  std::vector<float> resampled_;
};

}  // namespace

DecodedSound DecodeSoundFile(const QString& path, int64_t maxFrames, int64_t maxInputFrames) {
  SF_INFO info{};
  const SoundFile file = OpenSound(path, info);
  const int64_t length = CheckFormat(path, info, maxFrames, maxInputFrames);
  // Of more channels than two the first two are kept; mono stays one channel
  // through the resampler.
  const int channels = info.channels == 1 ? 1 : 2;
  StereoAt44100 out(path, channels, info.samplerate, maxFrames);
  out.sound.samples.reserve(static_cast<size_t>(length) * 2);
  // Read until the stream ends, whatever length the header gave: a cut MP3
  // delivers less than its header says.
  std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * info.channels);
  const auto readChunk = [&file, &chunk] {
    const LibraryOutputMuted decoder;
    return sf_readf_float(file.get(), chunk.data(), kChunkFrames);
  };
  for (int64_t read = 0;;) {
    const sf_count_t got = readChunk();
    if (got <= 0) break;
    read += got;
    if (read > maxInputFrames) throw TooManyFramesRead(path, info.samplerate, -1, maxInputFrames);
    if (info.channels > 2) {
      for (sf_count_t i = 0; i < got; ++i) {
        chunk[static_cast<size_t>(2 * i)] = chunk[static_cast<size_t>(i * info.channels)];
        chunk[static_cast<size_t>(2 * i + 1)] = chunk[static_cast<size_t>(i * info.channels + 1)];
      }
    }
    out.Add(chunk.data(), static_cast<long>(got));
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR)
    throw Undecodable(path, QString::fromLocal8Bit(sf_strerror(file.get())));
  out.Finish();
  if (out.sound.Frames() == 0) throw Undecodable(path, QStringLiteral("it holds no sound"));
  return std::move(out.sound);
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
