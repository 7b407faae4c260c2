/*
 * Reads and writes 16-bit WAV files through libsndfile, and checks header sizes apart from it.
 * That check walks the chunks in the raw bytes and compares the sizes they state with the file's
 * real length.
 */
#include "WavFile.h"

#include <sndfile.h>

#include <QFile>

namespace earsight::testing {

WavFile ReadWav(const QString& path) {
  WavFile wav;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
  if (file == nullptr) return wav;
  wav.sampleRate = info.samplerate;
  wav.channels = info.channels;
  wav.format = info.format;
  // libsndfile counts frames, each with one sample per channel, so the buffer needs frames times
  // channels.
  wav.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  wav.ok = sf_readf_short(file, wav.samples.data(), info.frames) == info.frames;
  sf_close(file);
  return wav;
}

bool WriteWav(const QString& path, const std::vector<int16_t>& samples, int rate, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
  const bool written = sf_writef_short(file, samples.data(), frames) == frames;
  // Closing comes first in the condition, so the file is closed even after a short write.
  return sf_close(file) == 0 && written;
}

namespace {

uint64_t Little(const QByteArray& bytes, qsizetype at, int size) {
  uint64_t value = 0;
  // Goes from the last byte to the first: 2C 01 00 00 gives 300. The cast keeps bytes above 7F
  // from being sign-extended.
  for (int k = size - 1; k >= 0; --k) value = value << 8 | static_cast<uint8_t>(bytes[at + k]);
  return value;
}

}  // namespace

bool HeaderSizesMatch(const QString& path, QString* why) {
  QFile file(path);
  const auto fail = [why](const QString& reason) {
    *why = reason;
    return false;
  };
  if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
  const QByteArray bytes = file.readAll();
  const auto size = static_cast<uint64_t>(bytes.size());
  if (bytes.size() < 12 || bytes.mid(8, 4) != "WAVE") return fail(QStringLiteral("no WAVE header"));
  const bool rf64 = bytes.left(4) == "RF64";
  if (!rf64 && bytes.left(4) != "RIFF") return fail(QStringLiteral("neither RIFF nor RF64"));
  uint64_t riffSize = Little(bytes, 4, 4), dataSize = 0;
  bool ds64 = false;
  for (qsizetype at = 12; at + 8 <= bytes.size();) {
    const QByteArray id = bytes.mid(at, 4);
    const uint64_t chunk = Little(bytes, at + 4, 4);
    if (id == "ds64" && at + 8 + 16 <= bytes.size()) {
      ds64 = true;
      riffSize = Little(bytes, at + 8, 8);
      dataSize = Little(bytes, at + 16, 8);
    }
    if (id == "data") {
      // In RF64 a 32-bit size of FFFFFFFF means that the real one is in the ds64 chunk, which must
      // have come before.
      const uint64_t told = rf64 && chunk == 0xFFFFFFFF ? dataSize : chunk;
      if (rf64 && !ds64) return fail(QStringLiteral("RF64 without a ds64 chunk"));
      // The RIFF size leaves out the first 8 bytes: a file of 1044 bytes must state 1036.
      if (riffSize != size - 8) return fail(QStringLiteral("RIFF size %1, file size %2").arg(riffSize).arg(size));
      // The data must reach the end of the file, so a chunk after it fails too. With its header at
      // 36 in 1044 bytes, 1000 are expected.
      if (told != size - static_cast<uint64_t>(at) - 8)
        return fail(QStringLiteral("data size %1, %2 bytes of data").arg(told).arg(size - static_cast<uint64_t>(at) - 8));
      return true;
    }
    // Chunks are padded to an even length: one of 5 bytes takes 8 + 6 = 14.
    at += 8 + static_cast<qsizetype>(chunk + (chunk & 1));
  }
  return fail(QStringLiteral("no data chunk"));
}

}  // namespace earsight::testing
