#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace earsight {

// Writes 16-bit stereo 44100 Hz frames to a WAV file from a thread of normal
// priority, so the thread that makes the sound never waits for the disk. Frames
// pass through a ring allocated once at Open: Push, for a real-time producer,
// never blocks (frames that find no room are lost, and the file is then marked
// incomplete); Append, for an offline producer, waits for room.
class WavWriter {
 public:
  // About six seconds of sound between the producer and the disk.
  static constexpr int64_t kRingFrames = 1 << 18;

  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates the file and starts the writer; false (see Error) when it cannot.
  bool Open(const QString& path);
  // Writes what is still in the ring and completes the file. Safe to call twice.
  void Close();
  bool IsOpen() const { return writer_.joinable(); }

  // One producer at a time.
  bool Push(const int16_t* frames, int64_t count);
  void Append(const int16_t* frames, int64_t count);

  // Why the file could not be opened or written completely; empty if fine.
  QString Error() const;
  int64_t FramesPushed() const { return pushed_.load(); }

 private:
  void Run();
  void Copy(const int16_t* frames, int64_t count);
  int64_t WriteOut();
  void Fail(const QString& why);

  QString path_;
  void* file_ = nullptr;  // SNDFILE*
  std::unique_ptr<int16_t[]> ring_;
  std::atomic<int64_t> pushed_{0};   // frames put into the ring (producer)
  std::atomic<int64_t> written_{0};  // frames taken out of it (writer)
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  bool diskFailed_ = false;  // writer thread
  std::thread writer_;
  mutable std::mutex errorLock_;  // the error text only; never taken by the producer
  QString error_;
};

}  // namespace earsight
