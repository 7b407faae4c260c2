#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class QSaveFile;

namespace earsight {

// Writes 16-bit stereo 44100 Hz frames to a WAV file from a thread of normal
// priority, so the thread that makes the sound never waits for the disk. Frames
// pass through a ring allocated once at Open: Push, for a real-time producer,
// never blocks (frames that find no room are lost, and the file is then marked
// incomplete); Append, for an offline producer, waits for room.
//
// The file is whole or absent: it is written without a name (or under a
// temporary one) in its folder and takes its own at Close only when nothing
// went wrong; otherwise it is deleted, and a file that had that name stays as
// it was.
class WavWriter {
 public:
  // About six seconds of sound between the producer and the disk.
  static constexpr int64_t kRingFrames = 1 << 18;
  // A plain WAV file's sizes are 32-bit: its RIFF size (36 + the data bytes) caps it below 4 GiB.
  static constexpr int64_t kWavFrameLimit = (int64_t{0xFFFFFFFF} - 36) / 4;

  // Stream: a WAV header whose sizes say "to the end", for a pipe or a terminal.
  enum class Container { Wav, Rf64, Stream };
  // Plain WAV, which every program reads, for a file that can never outgrow
  // it; RF64 (64-bit sizes) for one that may. A target that cannot seek is a
  // Stream whatever its length.
  static Container ContainerFor(int64_t mostFrames) {
    return mostFrames <= kWavFrameLimit ? Container::Wav : Container::Rf64;
  }

  // The file descriptor libsndfile writes through, and the errno of its last failure.
  struct Disk {
    int fd = -1;
    int error = 0;
  };

  WavWriter();
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates the file for at most mostFrames frames and starts the writer;
  // false (see Error) when it cannot.
  bool Open(const QString& path, int64_t mostFrames = kWavFrameLimit);
  // Writes what is still in the ring and completes the file, or deletes it if
  // it could not be written whole. Safe to call twice.
  void Close();
  bool IsOpen() const { return writer_.joinable(); }

  // One producer at a time.
  bool Push(const int16_t* frames, int64_t count);
  void Append(const int16_t* frames, int64_t count);

  // Whether the file can no longer be completed; any thread may ask, at any time.
  bool Failed() const { return failed_.load(std::memory_order_acquire); }
  // Why the file could not be opened or written completely; empty if fine.
  QString Error() const;
  int64_t FramesPushed() const { return pushed_.load(); }
  Container Format() const { return container_; }

 private:
  void Run();
  void Copy(const int16_t* frames, int64_t count);
  int64_t WriteOut();
  bool WriteToDisk(int64_t offset, int64_t count);
  void Fail(const QString& why);
  QString Reason() const;
  bool OpenDisk();
  bool OpenStream();
  bool WriteToStream(int64_t offset, int64_t count);
  void Finish();

  QString path_;
  Container container_ = Container::Wav;
  std::unique_ptr<QSaveFile> whole_;  // the temporary file of a regular one; null for a device
  Disk disk_;
  QString openProblem_;  // why the file could not be made, when the system's word misleads
  void* file_ = nullptr;  // SNDFILE* writing to disk_
  std::unique_ptr<int16_t[]> ring_;
  std::atomic<int64_t> pushed_{0};   // frames put into the ring (producer)
  std::atomic<int64_t> written_{0};  // frames taken out of it (writer)
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};    // the producer found no room
  std::atomic<bool> failed_{false};  // set after error_, so whoever sees it can read why
  bool diskFailed_ = false;  // writer thread
  int64_t onDisk_ = 0;       // frames written to the file (writer thread)
  std::thread writer_;
  mutable std::mutex errorLock_;  // the error text only; never taken by the producer
  QString error_;
};

}  // namespace earsight
