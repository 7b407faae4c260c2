#include "WavWriter.h"

#include <sndfile.h>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/AudioFormat.h"

namespace earsight {

namespace {

// How often the writer looks for new frames: a small fraction of the ring.
constexpr auto kWriterPeriod = std::chrono::milliseconds(20);

}  // namespace

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const QString& path) {
  Close();
  path_ = path;
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = kChannels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  {
    const std::lock_guard lock(errorLock_);
    error_.clear();
  }
  if (file == nullptr) {
    Fail(QStringLiteral("cannot write '%1': %2").arg(path, QString::fromLocal8Bit(sf_strerror(nullptr))));
    return false;
  }
  file_ = file;
  ring_ = std::make_unique<int16_t[]>(2 * static_cast<size_t>(kRingFrames));
  pushed_.store(0);
  written_.store(0);
  stop_.store(false);
  failed_.store(false);
  diskFailed_ = false;
  writer_ = std::thread([this] { Run(); });
  return true;
}

void WavWriter::Close() {
  if (!writer_.joinable()) return;
  stop_.store(true);
  writer_.join();
  if (sf_close(static_cast<SNDFILE*>(file_)) != 0) Fail(QStringLiteral("cannot complete '%1'").arg(path_));
  file_ = nullptr;
  ring_.reset();
}

QString WavWriter::Error() const {
  const std::lock_guard lock(errorLock_);
  return error_;
}

void WavWriter::Fail(const QString& why) {
  failed_.store(true);
  const std::lock_guard lock(errorLock_);
  if (error_.isEmpty()) error_ = why;
}

void WavWriter::Copy(const int16_t* frames, int64_t count) {
  const int64_t at = pushed_.load(std::memory_order_relaxed);
  for (int64_t done = 0; done < count;) {
    const int64_t offset = (at + done) % kRingFrames;
    const int64_t n = std::min(count - done, kRingFrames - offset);
    std::memcpy(ring_.get() + 2 * offset, frames + 2 * done, static_cast<size_t>(n) * 2 * sizeof(int16_t));
    done += n;
  }
  pushed_.store(at + count, std::memory_order_release);
}

bool WavWriter::Push(const int16_t* frames, int64_t count) {
  if (!ring_) return false;
  const int64_t room = kRingFrames - (pushed_.load(std::memory_order_relaxed) - written_.load(std::memory_order_acquire));
  if (count > room) {
    // The disk is too slow or stuck: the file would lie about the timing.
    failed_.store(true);
    return false;
  }
  Copy(frames, count);
  return true;
}

void WavWriter::Append(const int16_t* frames, int64_t count) {
  while (count > 0 && ring_ && !stop_.load()) {
    const int64_t room =
        kRingFrames - (pushed_.load(std::memory_order_relaxed) - written_.load(std::memory_order_acquire));
    if (room == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const int64_t n = std::min(count, room);
    Copy(frames, n);
    frames += 2 * n;
    count -= n;
  }
}

// Writes what the ring holds; returns the frames taken out of it. After a
// failed write the rest is only taken out, so the producer never stalls.
int64_t WavWriter::WriteOut() {
  int64_t total = 0;
  for (;;) {
    const int64_t from = written_.load(std::memory_order_relaxed);
    const int64_t available = pushed_.load(std::memory_order_acquire) - from;
    if (available == 0) break;
    const int64_t offset = from % kRingFrames;
    const int64_t n = std::min(available, kRingFrames - offset);
    if (!diskFailed_ && sf_writef_short(static_cast<SNDFILE*>(file_), ring_.get() + 2 * offset, n) != n) {
      diskFailed_ = true;
      Fail(QStringLiteral("cannot write '%1': %2")
               .arg(path_, QString::fromLocal8Bit(sf_strerror(static_cast<SNDFILE*>(file_)))));
    }
    written_.store(from + n, std::memory_order_release);
    total += n;
  }
  return total;
}

void WavWriter::Run() {
  while (!stop_.load()) {
    if (WriteOut() == 0) std::this_thread::sleep_for(kWriterPeriod);
  }
  WriteOut();
  if (failed_.load() && Error().isEmpty())
    Fail(QStringLiteral("cannot write '%1': sound was lost waiting for the disk").arg(path_));
}

}  // namespace earsight
