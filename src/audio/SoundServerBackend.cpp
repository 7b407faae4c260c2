#include "SoundServerBackend.h"

#include <pulse/error.h>
#include <pulse/mainloop.h>

#include <algorithm>
#include <climits>
#include <memory>

#include <pthread.h>

#include "AudioEngine.h"
#include "SoundServerConnection.h"
#include "StreamFeeder.h"
#include "platform/AudioFormat.h"
#include "platform/RealtimePriority.h"

namespace earsight {

namespace {

// Frames rendered into nowhere at a time.
constexpr int kDropChunkFrames = 4096;
// How long a caller waits for the audio thread to find a server, or to make a
// stream on one: far more than either takes, but a frozen server answers never.
constexpr std::chrono::milliseconds kSettleLimit{2000};
constexpr int64_t kRetryUs = int64_t{SoundServerBackend::kRetryMs} * 1000;

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Keeps the connection and the stream, and plays the engine: everything here
// runs on the audio thread.
class SoundServerBackend::Player {
 public:
  Player(SoundServerBackend& backend, pa_mainloop_api* loop)
      : backend_(backend),
        timing_(backend.timing_),
        server_(loop),
        feeder_(timing_),
        scratch_(std::make_unique<int16_t[]>(2 * static_cast<size_t>(kDropChunkFrames))) {}

  ~Player() { Detach(); }

  // Does what is due now; returns when something is next due (steady clock,
  // microseconds), or -1 when only the server or a command can bring work.
  int64_t Turn(int64_t nowUs) {
    KeepConnected(nowUs);
    if (engine_ != nullptr) {
      KeepStream(nowUs);
      if (nowUs >= nextFeedUs_) {
        Play(nowUs / 1000);
        nextFeedUs_ = nowUs + int64_t{timing_.feedIntervalMs} * 1000;
      }
    }
    int64_t due = -1;
    const auto consider = [&due](int64_t at) { due = due < 0 ? at : std::min(due, at); };
    if (server_.phase() == SoundServerConnection::Phase::Down) consider(connectAtUs_);
    if (engine_ != nullptr) {
      consider(nextFeedUs_);
      if (server_.phase() == SoundServerConnection::Phase::Ready &&
          server_.streamPhase() == SoundServerConnection::StreamPhase::None)
        consider(streamAtUs_);
    }
    return due;
  }

  void Attach(AudioEngine& engine, int64_t nowUs) {
    engine_ = &engine;
    feeding_ = false;
    dropping_ = false;
    refusal_ = 0;
    waitingSinceMs_ = nowUs / 1000;
    streamAtUs_ = nextFeedUs_ = nowUs;
    Tell(Breakdown::None);
    Turn(nowUs);  // a server that is there gets its stream now
  }

  void Detach() {
    server_.CloseStream();  // cuts what the server still holds
    feeding_ = false;
    dropping_ = false;
    engine_ = nullptr;
    SetOpening(false);
  }

  void Shutdown() {
    Detach();
    server_.Disconnect();
  }

  // Why no stream plays while one should, if that is so.
  QString Error() const {
    if (refusal_ != 0)
      return QStringLiteral("the sound server refused the stream: %1").arg(QString::fromUtf8(pa_strerror(refusal_)));
    if (engine_ == nullptr || feeding_ || backend_.link_.load() != Link::Absent) return {};
    if (server_.phase() == SoundServerConnection::Phase::Ready)
      return QStringLiteral("the sound server has no output");
    return QStringLiteral("no sound server: %1").arg(QString::fromUtf8(pa_strerror(server_.error())));
  }

 private:
  void KeepConnected(int64_t nowUs) {
    using Phase = SoundServerConnection::Phase;
    if (server_.phase() == Phase::Down && nowUs >= connectAtUs_) server_.Connect();
    if (server_.phase() == Phase::Failed) {
      if (feeding_) LoseStream(nowUs);  // it went with the connection
      server_.Disconnect();
      SetOpening(false);
      connectAtUs_ = nowUs + kRetryUs;
      SetLink(Link::Absent);
    } else if (server_.phase() == Phase::Ready && server_.output() != SoundServerConnection::Output::Unknown) {
      SetLink(server_.output() == SoundServerConnection::Output::Present ? Link::Present : Link::Absent);
    }
  }

  void KeepStream(int64_t nowUs) {
    using StreamPhase = SoundServerConnection::StreamPhase;
    if (server_.streamPhase() == StreamPhase::None && backend_.link_.load() == Link::Present &&
        server_.phase() == SoundServerConnection::Phase::Ready && nowUs >= streamAtUs_) {
      server_.OpenStream(FramesForMs(timing_.bufferMs) * kBytesPerFrame);
      SetOpening(server_.streamPhase() == StreamPhase::Opening);
    }
    if (server_.streamPhase() == StreamPhase::Failed) {
      if (!feeding_) refusal_ = server_.error();
      LoseStream(nowUs);
    } else if (server_.streamPhase() == StreamPhase::Playing && !feeding_) {
      feeder_.Begin(server_, *engine_, nowUs / 1000);
      feeding_ = true;
      refusal_ = 0;
      backend_.latencyFrames_.store(server_.BufferFrames());
      nextFeedUs_ = nowUs;  // fed at once
      SetOpening(false);
      Tell(Breakdown::None);
    }
  }

  // The stream failed, or went with the connection: a new one is tried soon.
  void LoseStream(int64_t nowUs) {
    if (feeding_) Tell(Breakdown::Closed);
    server_.CloseStream();
    feeding_ = false;
    SetOpening(false);
    waitingSinceMs_ = nowUs / 1000;
    streamAtUs_ = nowUs + kRetryUs;
  }

  void Play(int64_t nowMs) {
    if (feeding_) {
      switch (feeder_.Feed(nowMs)) {
        case StreamFeeder::Verdict::Playing:
          dropping_ = false;
          Tell(Breakdown::None);
          return;
        case StreamFeeder::Verdict::Stuck:
          Tell(Breakdown::Stuck);
          break;
        case StreamFeeder::Verdict::Broken:
          LoseStream(nowMs * 1000);
          break;
      }
    } else if (backend_.link_.load() == Link::Absent) {
      Tell(Breakdown::NoServer);
    } else if (nowMs - waitingSinceMs_ > timing_.wakeMs) {
      Tell(Breakdown::Stuck);  // a server that neither fails nor makes the stream
    }
    DropWhatIsDue(nowMs);
  }

  // While the server takes nothing, the sound goes on at the clock's pace into
  // nowhere: pulses and blocks are used up, and whoever waits for them goes on.
  void DropWhatIsDue(int64_t nowMs) {
    if (!dropping_) {
      dropping_ = true;
      dropFromMs_ = nowMs;
      dropped_ = 0;
    }
    for (int64_t due = (nowMs - dropFromMs_) * kSampleRate / 1000 - dropped_; due > 0;) {
      const int frames = static_cast<int>(std::min<int64_t>(due, kDropChunkFrames));
      engine_->Render(scratch_.get(), frames, frames);
      dropped_ += frames;
      due -= frames;
    }
  }

  // The first reason stays until sound plays again: it is the one to tell.
  void Tell(Breakdown breakdown) {
    if (breakdown == Breakdown::None || backend_.breakdown_.load() == Breakdown::None)
      backend_.breakdown_.store(breakdown);
  }

  void SetLink(Link link) {
    if (backend_.link_.exchange(link) != link) backend_.Announce();
  }

  void SetOpening(bool opening) {
    if (backend_.opening_.exchange(opening) != opening) backend_.Announce();
  }

  SoundServerBackend& backend_;
  const Timing timing_;
  SoundServerConnection server_;
  StreamFeeder feeder_;
  std::unique_ptr<int16_t[]> scratch_;  // what is rendered into nowhere
  AudioEngine* engine_ = nullptr;
  bool feeding_ = false;  // a stream plays, fed by feeder_
  int refusal_ = 0;       // libpulse's code for the last stream the server would not make
  int64_t connectAtUs_ = 0;
  int64_t streamAtUs_ = 0;
  int64_t nextFeedUs_ = 0;
  int64_t waitingSinceMs_ = 0;  // since when the engine waits for a stream
  bool dropping_ = false;
  int64_t dropFromMs_ = 0;
  int64_t dropped_ = 0;  // frames rendered into nowhere since dropFromMs_
};

SoundServerBackend::SoundServerBackend(Timing timing) : timing_(timing), loop_(pa_mainloop_new()) {
  thread_ = std::thread([this] { Run(); });
}

SoundServerBackend::~SoundServerBackend() {
  Stop();
  quit_.store(true, std::memory_order_release);
  pa_mainloop_wakeup(loop_);
  thread_.join();
  pa_mainloop_free(loop_);
}

// The audio thread: libpulse's main loop, iterated here rather than on a
// thread of libpulse's own, so that the connection, the stream and the feeding
// all run at this thread's priority and never wait on a lock.
void SoundServerBackend::Run() {
  pthread_setname_np(pthread_self(), "earsight audio");
  RaiseToRealtimePriority();
  Player player(*this, pa_mainloop_get_api(loop_));
  while (!quit_.load(std::memory_order_acquire)) {
    const int64_t due = player.Turn(NowUs());
    const int timeoutUs = due < 0 ? -1 : static_cast<int>(std::clamp<int64_t>(due - NowUs(), 0, INT_MAX));
    bool polled = false;
    if (pa_mainloop_prepare(loop_, timeoutUs) >= 0) {
      // Preparing swallows a wake-up that came before it: one that is still
      // owed is given again, so the poll returns at once.
      if (quit_.load(std::memory_order_acquire) || commandWaiting_.load(std::memory_order_acquire))
        pa_mainloop_wakeup(loop_);
      polled = pa_mainloop_poll(loop_) >= 0;
    }
    if (polled) pa_mainloop_dispatch(loop_);
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));  // never spin at real-time priority
    RunWaitingCommand(player);
  }
  player.Shutdown();
}

// A mutex, a condition variable and a wake-up of the main loop: ThreadSanitizer
// sees this hand-over, and the audio thread takes the lock only when asked.
void SoundServerBackend::OnAudioThread(const std::function<void(Player&)>& command) const {
  std::unique_lock lock(commandMutex_);
  commandDone_.wait(lock, [this] { return command_ == nullptr; });  // one caller at a time
  command_ = &command;
  commandWaiting_.store(true, std::memory_order_release);
  pa_mainloop_wakeup(loop_);
  commandDone_.wait(lock, [this] { return command_ == nullptr; });
}

void SoundServerBackend::RunWaitingCommand(Player& player) {
  if (!commandWaiting_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(commandMutex_);
  (*command_)(player);
  command_ = nullptr;
  commandWaiting_.store(false, std::memory_order_relaxed);
  commandDone_.notify_all();
}

void SoundServerBackend::AwaitAudioThread(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
  if (done()) return;
  std::unique_lock lock(stateMutex_);
  stateChanged_.wait_for(lock, limit, done);
}

void SoundServerBackend::Announce() {
  { std::lock_guard lock(stateMutex_); }  // a waiter is either not yet checking or already waiting
  stateChanged_.notify_all();
}

bool SoundServerBackend::DeviceExists() {
  AwaitFirstLink();
  return link_.load() == Link::Present;
}

void SoundServerBackend::AwaitFirstLink() {
  if (!awaitedFirstLink_.exchange(true))
    AwaitAudioThread([this] { return link_.load() != Link::Unknown; }, kSettleLimit);
}

bool SoundServerBackend::Start(AudioEngine& engine) {
  if (running_.load()) return true;
  AwaitFirstLink();
  OnAudioThread([&](Player& player) { player.Attach(engine, NowUs()); });
  running_.store(true);
  // A stream on its way plays in a moment: the first sound is not dropped meanwhile.
  AwaitAudioThread([this] { return !opening_.load(); }, kSettleLimit);
  return true;
}

void SoundServerBackend::Stop() {
  if (!running_.exchange(false)) return;
  OnAudioThread([](Player& player) { player.Detach(); });
}

QString SoundServerBackend::Error() const {
  QString error;
  OnAudioThread([&](Player& player) { error = player.Error(); });
  return error;
}

QString SoundServerBackend::Failure() const {
  switch (breakdown_.load()) {
    case Breakdown::None: return {};
    case Breakdown::NoServer: return QStringLiteral("Sound output failed: no sound server");
    case Breakdown::Closed: return QStringLiteral("Sound output failed: the sound server closed the stream");
    case Breakdown::Stuck: return QStringLiteral("Sound output failed: the sound server stopped taking sound");
  }
  return {};
}

}  // namespace earsight
