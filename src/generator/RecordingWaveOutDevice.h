#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "BlockQueue.h"
#include "platform/WaveOutDevice.h"
#include "platform/WaveVolume.h"

namespace earsight {

// A wave-out device that writes what it plays to a 16-bit stereo 44100 Hz WAV
// file instead of a sound card, for headless runs and tests. Its own thread
// takes the queued blocks in order; paced, it completes each block only after
// the block's playing time, like a sound card; fast, as soon as it is written.
// A block dropped by Reset or Close before it completes is not in the file.
// Each Open starts the file afresh.
class RecordingWaveOutDevice : public WaveOutDevice {
 public:
  enum class Pace { RealTime, Fast };

  RecordingWaveOutDevice(QString path, Pace pace, const WaveVolume* volume = nullptr);
  ~RecordingWaveOutDevice() override;
  RecordingWaveOutDevice(const RecordingWaveOutDevice&) = delete;
  RecordingWaveOutDevice& operator=(const RecordingWaveOutDevice&) = delete;

  bool Exists() override { return true; }
  bool Open(int32_t blockBytes, DoneEvent& done) override;
  bool Write(const void* block) override;
  void Reset() override;
  void Close() override;

  // Why the last Open failed or the file could not be completed (empty if fine).
  QString Error() const;

 private:
  void Run();
  void Wake();
  bool PauseUntil(std::chrono::steady_clock::time_point until);
  void ServeReset();

  QString path_;
  Pace pace_;
  const WaveVolume* volume_;
  BlockQueue queue_;
  std::unique_ptr<int16_t[]> scratch_;
  void* file_ = nullptr;  // SNDFILE*
  DoneEvent* done_ = nullptr;
  std::thread thread_;
  std::atomic<bool> open_{false};
  std::atomic<bool> stop_{false};
  std::atomic<uint32_t> wake_{0};
  std::atomic<uint32_t> resetRequests_{0};
  std::atomic<uint32_t> resetsServed_{0};
  std::atomic<bool> writeFailed_{false};
  QString openError_;
};

}  // namespace earsight
