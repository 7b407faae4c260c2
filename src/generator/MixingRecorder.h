#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "BlockQueue.h"
#include "platform/PcmOutput.h"
#include "platform/WaveOutDevice.h"
#include "platform/WaveVolume.h"

namespace earsight {

// One 16-bit stereo 44100 Hz WAV file that receives everything the program
// plays, for headless runs: the tram sound, pulled through a PcmOutput, and the
// tone generator's blocks, queued on a WaveOutDevice and scaled per channel by
// the stereo volume word. A clock thread paced like a sound card mixes both
// into the file, period by period, with clipping, so the file keeps the timing
// a listener would hear, silences included. Frame f of the file is what sounds
// f / 44100 s after Begin.
class MixingRecorder {
 public:
  // The mixing period: the granularity at which a newly queued block starts.
  static constexpr int kPeriodFrames = 256;

  explicit MixingRecorder(QString path);
  ~MixingRecorder();
  MixingRecorder(const MixingRecorder&) = delete;
  MixingRecorder& operator=(const MixingRecorder&) = delete;

  // The volume word the generator's blocks play under (the tram sound applies
  // it itself); null plays them unscaled.
  void SetVolume(const WaveVolume* volume) { volume_.store(volume); }

  // Creates the file and starts the clock; false (see Error) when the file
  // cannot be written.
  bool Begin();
  // Stops the clock and completes the file. Safe to call more than once.
  void End();
  // Why Begin failed or the file could not be written completely (empty if fine).
  QString Error() const;

  WaveOutDevice& Generator() { return generator_; }
  PcmOutput& Tram() { return tram_; }

  bool Recording() const { return running_.load(); }
  int64_t FramesWritten() const { return framesWritten_.load(); }
  std::chrono::steady_clock::time_point StartTime() const { return startTime_; }
  // No generator block waits or plays.
  bool GeneratorIdle() const;

 private:
  class GeneratorPort : public WaveOutDevice {
   public:
    explicit GeneratorPort(MixingRecorder& owner) : owner_(owner) {}
    bool Exists() override { return true; }
    bool Open(int32_t blockBytes, DoneEvent& done) override { return owner_.OpenGenerator(blockBytes, done); }
    bool Write(const void* block) override { return owner_.WriteGenerator(block); }
    void Reset() override { owner_.ResetGenerator(); }
    void Close() override { owner_.CloseGenerator(); }

   private:
    MixingRecorder& owner_;
  };

  class TramPort : public PcmOutput {
   public:
    explicit TramPort(MixingRecorder& owner) : owner_(owner) {}
    bool Start(PcmSource& source) override;
    bool Running() const override { return owner_.tramSource_.load() != nullptr; }
    void Stop() override;

   private:
    MixingRecorder& owner_;
  };

  bool OpenGenerator(int32_t blockBytes, DoneEvent& done);
  bool WriteGenerator(const void* block);
  void ResetGenerator();
  void CloseGenerator();
  void DropQueued();

  void Run();
  void MixPeriod();
  void FillGenerator(int16_t* out);

  QString path_;
  void* file_ = nullptr;  // SNDFILE*
  QString error_;
  std::atomic<bool> writeFailed_{false};
  std::atomic<const WaveVolume*> volume_{nullptr};
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> framesWritten_{0};
  std::chrono::steady_clock::time_point startTime_{};

  // Per period, allocated once.
  std::unique_ptr<int16_t[]> tramFrames_;
  std::unique_ptr<int16_t[]> generatorFrames_;
  std::unique_ptr<int16_t[]> mixFrames_;

  // The tram sound's source. The clock marks itself busy around the pull, so
  // that Stop can wait until the source is no longer called.
  TramPort tram_{*this};
  std::atomic<PcmSource*> tramSource_{nullptr};
  std::atomic<bool> tramBusy_{false};

  // The generator's queue, and the clock's place in its front block. The same
  // busy mark lets Close release the queue safely.
  GeneratorPort generator_{*this};
  BlockQueue queue_;
  DoneEvent* done_ = nullptr;
  int32_t blockFrames_ = 0;
  int32_t frontOffset_ = 0;  // frames of the front block already mixed
  std::atomic<bool> generatorOpen_{false};
  std::atomic<bool> generatorBusy_{false};
  std::atomic<uint32_t> resetRequests_{0};
  std::atomic<uint32_t> resetsServed_{0};
};

}  // namespace earsight
