#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "AudioBackend.h"

struct pa_mainloop;

namespace earsight {

// Plays the engine through the sound server (PulseAudio, or PipeWire's
// PulseAudio service) with libpulse: one stream on the default output, fed
// from an audio thread of its own, so a busy user-interface thread never
// starves the sound.
//
// The audio thread tops the server's buffer up every few milliseconds with what
// the engine renders. Usually it keeps only a short buffer, so a new balance or
// a pulse is heard soon. While a continuous stream plays it fills the whole
// buffer as far as the stream's blocks reach, and when the next block is late
// it lets the buffer run down to a low-water mark before it fills in silence: a
// late block costs a short delay, not a gap, as long as it is less late than
// the buffer is deep.
//
// The audio thread keeps its own connection to the server: it connects at
// construction and, while there is no server (a board's services start before
// its sound server) or after the server went away, tries again every half
// second. Start succeeds with or without a server; a server that arrives is
// played to at once.
//
// No server, a server that went away (the stream closed under it) or one that
// stops taking sound (frozen: its buffer stays full) is a failure, told by
// Failure until sound plays again. The stall limits are far above any
// scheduling delay, since a failure is told to the user. Meanwhile the audio
// thread goes on rendering at the pace of the clock and drops the sound, so
// voices play out and nothing waits for them forever; a frozen server that
// takes sound again is fed again.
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
  // How often the audio thread tries to reach a server that is not there.
  static constexpr int kRetryMs = 500;

  explicit SoundServerBackend(Timing timing = kDefaultTiming);
  ~SoundServerBackend() override;
  SoundServerBackend(const SoundServerBackend&) = delete;
  SoundServerBackend& operator=(const SoundServerBackend&) = delete;

  // Whether a server with an output is connected now. The first call may wait
  // (at most two seconds) for the first attempt to reach one.
  bool DeviceExists() override;
  bool Start(AudioEngine& engine) override;
  bool Running() const override { return running_.load(); }
  void Stop() override;
  QString Error() const override;
  QString Failure() const override;
  int64_t LatencyFrames() const override { return latencyFrames_.load(); }

  class Player;
  // What keeps the sound from the server; set on the audio thread, read anywhere.
  enum class Breakdown { None, NoServer, Closed, Stuck };
  // The server as the audio thread last found it.
  enum class Link { Unknown, Absent, Present };

 private:
  void Run();
  // Runs a command on the audio thread and returns once it has run.
  void OnAudioThread(const std::function<void(Player&)>& command) const;
  // Audio thread: runs the command a caller waits with, if any.
  void RunWaitingCommand(Player& player);
  // Waits until the audio thread makes `done` true, or for `limit`.
  void AwaitAudioThread(const std::function<bool()>& done, std::chrono::milliseconds limit) const;
  // Audio thread: wakes whoever waits in AwaitAudioThread.
  void Announce();
  // The first caller waits for the first attempt to reach a server to end.
  void AwaitFirstLink();

  Timing timing_;
  std::atomic<Breakdown> breakdown_{Breakdown::None};
  std::atomic<Link> link_{Link::Unknown};
  std::atomic<bool> opening_{false};  // a stream is being made
  std::atomic<bool> awaitedFirstLink_{false};
  std::atomic<int64_t> latencyFrames_{0};
  mutable std::mutex commandMutex_;
  mutable std::condition_variable commandDone_;
  mutable const std::function<void(Player&)>* command_ = nullptr;
  mutable std::atomic<bool> commandWaiting_{false};
  mutable std::mutex stateMutex_;
  mutable std::condition_variable stateChanged_;
  pa_mainloop* loop_;  // iterated on thread_ only; woken from anywhere
  std::atomic<bool> quit_{false};
  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace earsight
