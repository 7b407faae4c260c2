#include "WavWriter.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/AudioFormat.h"

namespace earsight {

namespace {

// How often the writer looks for new frames: a small fraction of the ring.
constexpr auto kWriterPeriod = std::chrono::milliseconds(20);

// libsndfile writes through these, so a failed write keeps its errno.
WavWriter::Disk& DiskOf(void* disk) { return *static_cast<WavWriter::Disk*>(disk); }

sf_count_t NoteError(WavWriter::Disk& disk) {
  disk.error = errno;
  return -1;
}

sf_count_t DiskLength(void* user) {
  WavWriter::Disk& disk = DiskOf(user);
  struct stat status {};
  return ::fstat(disk.fd, &status) == 0 ? status.st_size : NoteError(disk);
}

sf_count_t DiskSeek(sf_count_t offset, int whence, void* user) {
  WavWriter::Disk& disk = DiskOf(user);
  const off_t at = ::lseek(disk.fd, offset, whence);
  return at >= 0 ? at : NoteError(disk);
}

sf_count_t DiskTell(void* user) { return DiskSeek(0, SEEK_CUR, user); }

sf_count_t DiskRead(void* data, sf_count_t count, void* user) {
  WavWriter::Disk& disk = DiskOf(user);
  const ssize_t n = ::read(disk.fd, data, static_cast<size_t>(count));
  return n >= 0 ? n : (NoteError(disk), 0);
}

// A short write says nothing of why; the write after it does.
sf_count_t DiskWrite(const void* data, sf_count_t count, void* user) {
  WavWriter::Disk& disk = DiskOf(user);
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(disk.fd, static_cast<const char*>(data) + done, static_cast<size_t>(count - done));
    if (n > 0) done += n;
    else if (n < 0 && errno == EINTR) continue;
    else {
      if (n < 0) NoteError(disk);
      break;
    }
  }
  return done;
}

SF_VIRTUAL_IO diskIo{DiskLength, DiskSeek, DiskRead, DiskWrite, DiskTell};

// The header of a WAV stream whose length is not known when it begins (a
// pipe): the data size 0x7ffff000, which sox writes to a pipe itself and
// reads as "to the end" without a warning; other readers take it as a long
// file that ends early.
constexpr uint32_t kUnknownDataBytes = 0x7ffff000u;
QByteArray StreamHeader() {
  QByteArray header;
  auto put32 = [&](uint32_t v) {
    char bytes[4];
    qToLittleEndian(v, bytes);
    header.append(bytes, 4);
  };
  auto put16 = [&](uint16_t v) {
    char bytes[2];
    qToLittleEndian(v, bytes);
    header.append(bytes, 2);
  };
  header.append("RIFF", 4);
  put32(kUnknownDataBytes + 36);
  header.append("WAVEfmt ", 8);
  put32(16);
  put16(1);  // PCM
  put16(static_cast<uint16_t>(kChannels));
  put32(static_cast<uint32_t>(kSampleRate));
  put32(static_cast<uint32_t>(kSampleRate * kChannels * 2));
  put16(static_cast<uint16_t>(kChannels * 2));
  put16(16);
  header.append("data", 4);
  put32(kUnknownDataBytes);
  return header;
}

// Why a file could not be made where QSaveFile wanted it, when the system's
// word alone would mislead: a folder that is there but takes no new file
// (/proc) makes the temporary file fail with "No such file or directory".
QString WhyNotMade(const QString& path, const QString& saveError) {
  const QFileInfo file(path);
  const QByteArray name = QFile::encodeName(path);
  if (file.exists() && ::access(name.constData(), W_OK) != 0) return QString::fromLocal8Bit(std::strerror(errno));
  const QString folder = file.absolutePath();
  if (QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK) == 0)
    return QStringLiteral("its folder '%1' takes no new file (%2)").arg(folder, saveError);
  return saveError;
}

}  // namespace

WavWriter::WavWriter() = default;

WavWriter::~WavWriter() { Close(); }

// A regular file is written by QSaveFile, without a name in its folder (or
// under a temporary one), and takes its name when whole. A device is written
// in place: renaming onto it would replace it.
bool WavWriter::OpenDisk() {
  const QFileInfo existing(path_);
  if (existing.exists() && !existing.isFile() && !existing.isDir()) {
    disk_.fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CLOEXEC);
    if (disk_.fd < 0) disk_.error = errno;
    return disk_.fd >= 0;
  }
  whole_ = std::make_unique<QSaveFile>(path_);
  if (!whole_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    openProblem_ = WhyNotMade(path_, whole_->errorString());
    return false;
  }
  disk_.fd = whole_->handle();
  return true;
}

// A pipe or a terminal cannot go back to the header at the end: it gets a
// stream's header once, then the frames as they come.
bool WavWriter::OpenStream() {
  if (::lseek(disk_.fd, 0, SEEK_CUR) >= 0 || errno != ESPIPE) return false;
  container_ = Container::Stream;
  const QByteArray header = StreamHeader();
  DiskWrite(header.constData(), header.size(), &disk_);
  return true;
}

bool WavWriter::Open(const QString& path, int64_t mostFrames) {
  Close();
  path_ = path;
  container_ = ContainerFor(mostFrames);
  {
    const std::lock_guard lock(errorLock_);
    error_.clear();
  }
  failed_.store(false);
  lost_.store(false);
  diskFailed_ = false;
  onDisk_ = 0;
  disk_ = {};
  openProblem_.clear();
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = kChannels;
  info.format = (container_ == Container::Rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  const bool opened = OpenDisk();
  const bool stream = opened && OpenStream();
  SNDFILE* file = opened && !stream ? sf_open_virtual(&diskIo, SFM_WRITE, &info, &disk_) : nullptr;
  // libsndfile does not look at how the header's write went.
  if (file != nullptr && disk_.error != 0) {
    sf_close(file);
    file = nullptr;
  }
  if ((file == nullptr && !stream) || disk_.error != 0) {
    Fail(QStringLiteral("cannot write '%1': %2").arg(path, openProblem_.isEmpty() ? Reason() : openProblem_));
    Finish();
    return false;
  }
  file_ = file;
  ring_ = std::make_unique<int16_t[]>(2 * static_cast<size_t>(kRingFrames));
  pushed_.store(0);
  written_.store(0);
  stop_.store(false);
  writer_ = std::thread([this] { Run(); });
  return true;
}

void WavWriter::Close() {
  if (!writer_.joinable()) return;
  stop_.store(true);
  writer_.join();
  // The header is written last; libsndfile says nothing of its write (see disk_.error).
  const int closed = file_ != nullptr ? sf_close(static_cast<SNDFILE*>(file_)) : 0;
  file_ = nullptr;
  ring_.reset();
  if (closed != 0 || disk_.error != 0) Fail(QStringLiteral("cannot complete '%1': %2").arg(path_, Reason()));
  Finish();
}

// Gives the file its name, or deletes what was written of it.
void WavWriter::Finish() {
  if (whole_) {
    if (Failed()) whole_->cancelWriting();
    else if (!whole_->commit()) Fail(QStringLiteral("cannot complete '%1': %2").arg(path_, whole_->errorString()));
    whole_.reset();  // an uncommitted temporary file goes with it
  } else if (disk_.fd >= 0 && ::close(disk_.fd) != 0 && !Failed()) {
    Fail(QStringLiteral("cannot complete '%1': %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
  }
  disk_ = {};
}

QString WavWriter::Error() const {
  const std::lock_guard lock(errorLock_);
  return error_;
}

void WavWriter::Fail(const QString& why) {
  {
    const std::lock_guard lock(errorLock_);
    if (error_.isEmpty()) error_ = why;
  }
  failed_.store(true, std::memory_order_release);
}

// The system's reason for the last failure, or libsndfile's.
QString WavWriter::Reason() const {
  if (disk_.error != 0) return QString::fromLocal8Bit(std::strerror(disk_.error));
  if (whole_ && whole_->error() != QFileDevice::NoError) return whole_->errorString();
  return QString::fromLocal8Bit(sf_strerror(static_cast<SNDFILE*>(file_)));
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
    // The disk is too slow or stuck: the file would lie about the timing. The
    // writer thread says so; this thread may not take the error's lock.
    lost_.store(true);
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

bool WavWriter::WriteToDisk(int64_t offset, int64_t count) {
  if (container_ == Container::Wav && onDisk_ + count > kWavFrameLimit) {
    Fail(QStringLiteral("cannot write '%1': longer than a WAV file can hold (4 GiB)").arg(path_));
    return false;
  }
  if (container_ == Container::Stream) return WriteToStream(offset, count);
  if (sf_writef_short(static_cast<SNDFILE*>(file_), ring_.get() + 2 * offset, count) != count) {
    Fail(QStringLiteral("cannot write '%1': %2").arg(path_, Reason()));
    return false;
  }
  onDisk_ += count;
  return true;
}

bool WavWriter::WriteToStream(int64_t offset, int64_t count) {
  const int16_t* samples = ring_.get() + 2 * offset;
  const auto bytes = static_cast<sf_count_t>(count) * 2 * static_cast<sf_count_t>(sizeof(int16_t));
  if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
    std::vector<int16_t> little(static_cast<size_t>(2 * count));
    qToLittleEndian<int16_t>(samples, 2 * count, little.data());
    if (DiskWrite(little.data(), bytes, &disk_) == bytes) return true;
  } else if (DiskWrite(samples, bytes, &disk_) == bytes) {
    return true;
  }
  Fail(QStringLiteral("cannot write '%1': %2").arg(path_, Reason()));
  return false;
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
    if (!diskFailed_ && !WriteToDisk(offset, n)) diskFailed_ = true;
    written_.store(from + n, std::memory_order_release);
    total += n;
  }
  return total;
}

void WavWriter::Run() {
  auto noteLoss = [this] {
    if (lost_.load() && !Failed()) Fail(QStringLiteral("cannot write '%1': sound was lost waiting for the disk").arg(path_));
  };
  while (!stop_.load()) {
    noteLoss();
    if (WriteOut() == 0) std::this_thread::sleep_for(kWriterPeriod);
  }
  WriteOut();
  noteLoss();
}

}  // namespace earsight
