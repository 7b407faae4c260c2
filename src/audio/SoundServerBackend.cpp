#include "SoundServerBackend.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <future>
#include <tuple>
#include <utility>
#include <memory>

#include <pthread.h>

#include "AudioEngine.h"
#include "platform/AudioFormat.h"
#include "platform/RealtimePriority.h"

namespace earsight {

namespace {

// Frames rendered per write: more than a server buffer, so a feed normally
// needs one.
constexpr int kChunkFrames = 4096;

}  // namespace

// Everything here runs on the audio thread.
class SoundServerBackend::Feeder : public QObject {
 public:
  Feeder(Timing timing, std::atomic<Breakdown>& breakdown) : timing_(timing), breakdown_(breakdown) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(timing_.feedIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Feed(); });
  }

  bool Start(AudioEngine* engine) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
      error_ = QStringLiteral("no sound output device");
      return false;
    }
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    auto sink = std::make_unique<QAudioSink>(device, format);
    sink->setBufferSize(format.bytesForDuration(static_cast<qint64>(timing_.bufferMs) * 1000));
    QIODevice* io = sink->start();
    if (io == nullptr || sink->error() != QAudio::NoError) {
      error_ = QStringLiteral("the sound output \"%1\" cannot be opened").arg(device.description());
      return false;
    }
    error_.clear();
    // Our sound leaves through the sound-server library's own I/O thread: on a
    // busy machine an ordinary thread there starves the stream however well it
    // is fed here.
    RaiseThreadsToRealtimePriority("threaded-ml");
    sink_ = std::move(sink);
    io_ = io;
    engine_ = engine;
    // What the server granted, which may differ from what was asked.
    serverFrames_ = std::max<qsizetype>(sink_->bufferSize() / kBytesPerFrame, 1);
    targetFrames_ = std::min<qsizetype>(FramesForMs(timing_.targetMs), serverFrames_);
    lowWaterFrames_ = std::min<qsizetype>(FramesForMs(timing_.lowWaterMs), targetFrames_);
    stallMs_ = 2 * std::max<qint64>(format.durationForBytes(sink_->bufferSize()) / 1000, timing_.feedIntervalMs);
    scratch_ = std::make_unique<int16_t[]>(2 * static_cast<size_t>(kChunkFrames));
    clock_.start();
    lastDrainMs_ = -stallMs_ - 1;  // the first feed fills the server's buffer, which starts the stream
    lastRoom_ = 0;
    wrote_ = false;
    played_ = false;
    broken_ = Breakdown::None;
    breakdown_.store(Breakdown::None);
    Feed();
    timer_.start();
    return true;
  }

  void Stop() {
    timer_.stop();
    if (sink_) {
      sink_->stop();  // cuts what the server still holds
      sink_.reset();
    }
    io_ = nullptr;
    engine_ = nullptr;
    scratch_.reset();
  }

  QString Error() const { return error_; }
  qsizetype ServerFrames() const { return serverFrames_; }

 private:
  // The real-time path: renders into preallocated memory and hands it over.
  void Feed() {
    if (!sink_) return;
    const qint64 now = clock_.elapsed();
    qsizetype room = sink_->bytesFree() / kBytesPerFrame;
    const bool drained = room > lastRoom_;  // the server has played some since the last feed
    lastRoom_ = room;
    if (drained) {
      lastDrainMs_ = now;
      played_ = played_ || wrote_;
    }
    if (broken_ == Breakdown::Stuck && drained && StreamAlive()) {
      broken_ = Breakdown::None;  // the server plays again
      breakdown_.store(Breakdown::None);
    } else if (broken_ == Breakdown::None && !StreamAlive()) {
      BreakDown(Breakdown::Closed, now);
    } else if (broken_ == Breakdown::None && (played_ ? now - lastDrainMs_ > timing_.stuckMs : now > timing_.wakeMs)) {
      BreakDown(Breakdown::Stuck, now);
    }
    if (broken_ != Breakdown::None) {
      DropWhatIsDue(now);
      return;
    }
    const qsizetype buffered = serverFrames_ - room;
    // A stream that ran dry waits for a full buffer before it plays again.
    const bool stalled = now - lastDrainMs_ > stallMs_;
    qsizetype wanted = stalled || engine_->StreamOpen() ? room : std::clamp<qsizetype>(targetFrames_ - buffered, 0, room);
    qsizetype needed = stalled ? room : std::max<qsizetype>(0, lowWaterFrames_ - buffered);
    while (wanted > 0) {
      const int most = static_cast<int>(std::min<qsizetype>(wanted, kChunkFrames));
      const int least = static_cast<int>(std::min<qsizetype>(needed, most));
      const int frames = engine_->Render(scratch_.get(), most, least);
      if (frames <= 0) break;
      const qint64 written = io_->write(reinterpret_cast<const char*>(scratch_.get()), qint64{frames} * kBytesPerFrame);
      if (written <= 0) break;
      wrote_ = true;
      room -= written / kBytesPerFrame;
      wanted -= written / kBytesPerFrame;
      needed -= written / kBytesPerFrame;
      if (frames < most) break;  // a voice waits for data
    }
    lastRoom_ = room;
  }

  // An underrun is no failure; a stream Qt has closed or failed to write is.
  bool StreamAlive() const {
    const QAudio::Error error = sink_->error();
    return sink_->state() != QAudio::StoppedState && (error == QAudio::NoError || error == QAudio::UnderrunError);
  }

  void BreakDown(Breakdown kind, qint64 now) {
    broken_ = kind;
    brokenAtMs_ = now;
    dropped_ = 0;
    breakdown_.store(kind);
  }

  // While the server takes nothing, the sound goes on at the clock's pace into
  // nowhere: pulses and blocks are used up, and whoever waits for them goes on.
  void DropWhatIsDue(qint64 now) {
    for (int64_t due = (now - brokenAtMs_) * kSampleRate / 1000 - dropped_; due > 0;) {
      const int frames = static_cast<int>(std::min<int64_t>(due, kChunkFrames));
      engine_->Render(scratch_.get(), frames, frames);
      dropped_ += frames;
      due -= frames;
    }
  }

  Timing timing_;
  QTimer timer_{this};
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* io_ = nullptr;
  AudioEngine* engine_ = nullptr;
  std::unique_ptr<int16_t[]> scratch_;
  qsizetype serverFrames_ = 0;    // the server's buffer for this stream
  qsizetype targetFrames_ = 0;    // kept buffered while no stream plays
  qsizetype lowWaterFrames_ = 0;  // less than this buffered: fill in silence
  qint64 stallMs_ = 0;            // no request from the server for this long: the stream ran dry
  QElapsedTimer clock_;
  qint64 lastDrainMs_ = 0;
  qsizetype lastRoom_ = 0;
  bool wrote_ = false;   // some sound has been handed to the server
  bool played_ = false;  // and the server has taken some since
  std::atomic<Breakdown>& breakdown_;  // the back end's, read by the controlling thread
  Breakdown broken_ = Breakdown::None;
  qint64 brokenAtMs_ = 0;
  int64_t dropped_ = 0;  // frames rendered into nowhere since the breakdown
  QString error_;
};

// The audio thread is a plain thread running a Qt event loop, rather than a
// QThread: its start and its end are then a thread creation and a join, which
// ThreadSanitizer sees, and the feeder with everything it made lives and goes
// on that thread.
SoundServerBackend::SoundServerBackend(Timing timing) : timing_(timing) {
  std::promise<std::pair<Feeder*, QAbstractEventDispatcher*>> ready;
  auto running = ready.get_future();
  thread_ = std::thread([this, &ready] {
    pthread_setname_np(pthread_self(), "earsight audio");
    RaiseToRealtimePriority();
    QEventLoop loop;
    Feeder feeder(timing_, breakdown_);
    ready.set_value({&feeder, QAbstractEventDispatcher::instance()});
    while (quit_.load(std::memory_order_acquire) == Quit::No) {
      loop.processEvents(QEventLoop::WaitForMoreEvents);
      RunWaitingCommand();
    }
    feeder.Stop();
    // The dispatcher goes with this thread: not while the wake-up is still in it.
    while (quit_.load(std::memory_order_acquire) != Quit::Woken) std::this_thread::yield();
  });
  std::tie(feeder_, dispatcher_) = running.get();
}

SoundServerBackend::~SoundServerBackend() {
  Stop();
  // An atomic and a wake-up rather than a queued call: the audio thread sees
  // the request without any hand-over through Qt's event queue.
  quit_.store(Quit::Asked, std::memory_order_release);
  dispatcher_->wakeUp();
  quit_.store(Quit::Woken, std::memory_order_release);
  thread_.join();
}

// A mutex, a condition variable and a wake-up rather than a blocking queued
// call: ThreadSanitizer sees this hand-over, and none through Qt's event queue.
void SoundServerBackend::OnAudioThread(const std::function<void()>& command) const {
  std::unique_lock lock(commandMutex_);
  commandDone_.wait(lock, [this] { return command_ == nullptr; });  // one caller at a time
  command_ = &command;
  commandWaiting_.store(true, std::memory_order_release);
  dispatcher_->wakeUp();
  commandDone_.wait(lock, [this] { return command_ == nullptr; });
}

void SoundServerBackend::RunWaitingCommand() {
  // The feed timer wakes this thread every few milliseconds: no lock unless asked.
  if (!commandWaiting_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(commandMutex_);
  (*command_)();
  command_ = nullptr;
  commandWaiting_.store(false, std::memory_order_relaxed);
  commandDone_.notify_all();
}

bool SoundServerBackend::DeviceExists() { return !QMediaDevices::audioOutputs().isEmpty(); }

bool SoundServerBackend::Start(AudioEngine& engine) {
  if (running_.load()) return true;
  // Asked here first, so that Qt's connection to the sound server belongs to
  // this long-lived thread rather than to the audio thread.
  if (!DeviceExists()) return false;
  bool started = false;
  OnAudioThread([&] { started = feeder_->Start(&engine); });
  running_.store(started);
  return started;
}

void SoundServerBackend::Stop() {
  if (!running_.exchange(false)) return;
  OnAudioThread([this] { feeder_->Stop(); });
}

QString SoundServerBackend::Error() const {
  QString error;
  OnAudioThread([&] { error = feeder_->Error(); });
  return error;
}

QString SoundServerBackend::Failure() const {
  switch (breakdown_.load()) {
    case Breakdown::None: return {};
    case Breakdown::Closed: return QStringLiteral("Sound output failed: the sound server closed the stream");
    case Breakdown::Stuck: return QStringLiteral("Sound output failed: the sound server stopped taking sound");
  }
  return {};
}

int64_t SoundServerBackend::LatencyFrames() const {
  qsizetype frames = 0;
  OnAudioThread([&] { frames = feeder_->ServerFrames(); });
  return frames;
}

}  // namespace earsight
