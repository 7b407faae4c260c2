#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "AudioBackend.h"

class QAbstractEventDispatcher;

namespace earsight {

// Plays the engine through the sound server (Qt Multimedia over PulseAudio or
// PipeWire): one stream on the default output, fed from an audio thread of its
// own, so a busy user-interface thread never starves the sound.
//
// The audio thread tops the server's buffer up every few milliseconds with what
// the engine renders. Usually it keeps only a short buffer, so a new balance or
// a pulse is heard soon. While a continuous stream plays it fills the whole
// buffer as far as the stream's blocks reach, and when the next block is late
// it lets the buffer run down to a low-water mark before it fills in silence: a
// late block costs a short delay, not a gap, as long as it is less late than
// the buffer is deep.
//
// A server that goes away (the stream closed under it) or stops taking sound
// (frozen: its buffer stays full) is a failure, told by Failure. The stall
// limits are far above any scheduling delay, since a failure ends a headless
// run. Meanwhile the audio thread goes on rendering at the pace of the clock
// and drops the sound, so voices play out and nothing waits for them forever;
// a frozen server that takes sound again is fed again.
class SoundServerBackend : public AudioBackend {
 public:
  struct Timing {
    int bufferMs;        // the server's buffer for the stream, filled while a continuous stream plays
    int targetMs;        // what is kept buffered otherwise: new sound is heard that much later
    int lowWaterMs;      // below this much buffered, silence is added rather than waiting for data
    int feedIntervalMs;  // how often the audio thread tops the buffer up
    int stuckMs;         // a server that has played nothing for this long has stopped
    int wakeMs;          // the same before the stream's first sound (a device may wake slowly)
  };
  static constexpr Timing kDefaultTiming{100, 30, 15, 4, 1500, 5000};

  explicit SoundServerBackend(Timing timing = kDefaultTiming);
  ~SoundServerBackend() override;
  SoundServerBackend(const SoundServerBackend&) = delete;
  SoundServerBackend& operator=(const SoundServerBackend&) = delete;

  bool DeviceExists() override;
  bool Start(AudioEngine& engine) override;
  bool Running() const override { return running_.load(); }
  void Stop() override;
  QString Error() const override;
  QString Failure() const override;
  int64_t LatencyFrames() const override;

  class Feeder;
  // What broke while playing; set on the audio thread, read anywhere.
  enum class Breakdown { None, Closed, Stuck };

 private:
  // Runs a command on the audio thread and returns once it has run.
  void OnAudioThread(const std::function<void()>& command) const;
  // Audio thread: runs the command a caller waits with, if any.
  void RunWaitingCommand();

  Timing timing_;
  std::atomic<Breakdown> breakdown_{Breakdown::None};
  mutable std::mutex commandMutex_;
  mutable std::condition_variable commandDone_;
  mutable const std::function<void()>* command_ = nullptr;
  mutable std::atomic<bool> commandWaiting_{false};
  Feeder* feeder_ = nullptr;  // lives on thread_
  QAbstractEventDispatcher* dispatcher_ = nullptr;  // thread_'s
  enum class Quit { No, Asked, Woken };
  std::atomic<Quit> quit_{Quit::No};
  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace earsight
