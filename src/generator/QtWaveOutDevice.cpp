#include "QtWaveOutDevice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "RealtimePriority.h"

namespace earsight {

namespace {

// Bytes handed to the server per write: more than a server buffer, so one tick
// normally needs one write.
constexpr qsizetype kChunkBytes = 16384;

}  // namespace

// Everything here runs on the audio thread.
class QtWaveOutDevice::Engine : public QObject {
 public:
  Engine(BlockQueue& queue, const WaveVolume* volume, Timing timing)
      : queue_(queue), volume_(volume), timing_(timing) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(timing_.feedIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Feed(); });
  }

  bool Open(int32_t blockBytes, DoneEvent* done) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return false;
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    auto sink = std::make_unique<QAudioSink>(device, format);
    sink->setBufferSize(format.bytesForDuration(static_cast<qint64>(timing_.bufferMs) * 1000));
    QIODevice* io = sink->start();
    if (io == nullptr || sink->error() != QAudio::NoError) return false;
    sink_ = std::move(sink);
    io_ = io;
    // What the server granted, which may differ from what was asked.
    serverBytes_ = std::max<qsizetype>(sink_->bufferSize(), kBytesPerFrame);
    lowWater_ = serverBytes_ / 2 / kBytesPerFrame * kBytesPerFrame;
    stallMs_ = 2 * std::max<qint64>(format.durationForBytes(serverBytes_) / 1000, timing_.feedIntervalMs);
    queue_.Allocate(blockBytes);
    scratch_ = std::make_unique<int16_t[]>(kChunkBytes / sizeof(int16_t));
    silence_ = std::make_unique<int16_t[]>(kChunkBytes / sizeof(int16_t));
    offset_ = 0;
    done_ = done;
    clock_.start();
    lastDrainMs_ = -stallMs_ - 1;  // the first feed fills the server's buffer, which starts the stream
    lastRoom_ = 0;
    Feed();
    timer_.start();
    done_->Set();
    return true;
  }

  uint32_t Reset() {
    const uint32_t dropped = queue_.DropAll();
    offset_ = 0;
    if (dropped > 0 && done_ != nullptr) done_->Set(dropped);
    return dropped;
  }

  void Close() {
    timer_.stop();
    if (sink_) {
      sink_->stop();  // cuts what the server still holds
      sink_.reset();
    }
    io_ = nullptr;
    queue_.Release();
    scratch_.reset();
    silence_.reset();
    offset_ = 0;
    if (done_ != nullptr) done_->Set();
    done_ = nullptr;
  }

 private:
  // The real-time path: copies and scales preallocated data, takes no lock of
  // ours and allocates nothing.
  void Feed() {
    if (!sink_) return;
    const qint64 now = clock_.elapsed();
    qsizetype room = sink_->bytesFree() / kBytesPerFrame * kBytesPerFrame;
    if (room > lastRoom_) lastDrainMs_ = now;  // the server has played some since the last feed
    const int32_t blockBytes = queue_.BlockBytes();
    const uint32_t word = volume_ != nullptr ? volume_->Word() : 0xFFFFFFFFu;
    while (room > 0) {
      const std::byte* block = queue_.Front();
      if (block == nullptr) break;
      const qsizetype n = std::min({room, static_cast<qsizetype>(blockBytes - offset_), kChunkBytes});
      ApplyVolume(scratch_.get(), reinterpret_cast<const int16_t*>(block + offset_), static_cast<size_t>(n) / 2, word);
      const qint64 written = io_->write(reinterpret_cast<const char*>(scratch_.get()), n);
      if (written <= 0) break;
      offset_ += static_cast<int32_t>(written);
      room -= written;
      if (offset_ >= blockBytes) {
        queue_.Pop();
        offset_ = 0;
        done_->Set();
      }
    }
    if (queue_.Front() == nullptr && room > 0) {
      // Nothing to play: silence keeps the stream running, but only as much as
      // keeps it from running dry, so a late block still finds the server's
      // buffer holding the blocks before it rather than silence. A stream that
      // ran dry all the same waits for a full buffer before it plays again.
      const qsizetype buffered = serverBytes_ - room;
      qsizetype silence = 0;
      if (now - lastDrainMs_ > stallMs_) silence = room;
      else if (buffered < lowWater_) silence = lowWater_ - buffered;
      while (silence > 0) {
        const qint64 written =
            io_->write(reinterpret_cast<const char*>(silence_.get()), std::min(silence, kChunkBytes));
        if (written <= 0) break;
        silence -= written;
        room -= written;
      }
    }
    lastRoom_ = room;
  }

  BlockQueue& queue_;
  const WaveVolume* volume_;
  Timing timing_;
  QTimer timer_{this};
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* io_ = nullptr;
  std::unique_ptr<int16_t[]> scratch_;
  std::unique_ptr<int16_t[]> silence_;
  int32_t offset_ = 0;  // bytes of the front block already handed over
  DoneEvent* done_ = nullptr;
  qsizetype serverBytes_ = 0;  // the server's buffer for this stream
  qsizetype lowWater_ = 0;     // less than this buffered and nothing queued: add silence
  qint64 stallMs_ = 0;         // no request from the server for this long: the stream ran dry
  QElapsedTimer clock_;
  qint64 lastDrainMs_ = 0;
  qsizetype lastRoom_ = 0;
};

QtWaveOutDevice::QtWaveOutDevice(const WaveVolume* volume, Timing timing) {
  thread_.setObjectName(QStringLiteral("earsight audio"));
  engine_ = new Engine(queue_, volume, timing);
  engine_->moveToThread(&thread_);
  thread_.start();
  QMetaObject::invokeMethod(engine_, [] { RaiseToRealtimePriority(); }, Qt::QueuedConnection);
}

QtWaveOutDevice::~QtWaveOutDevice() {
  Close();
  QMetaObject::invokeMethod(engine_, [this] { delete engine_; }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

bool QtWaveOutDevice::Exists() { return !QMediaDevices::audioOutputs().isEmpty(); }

bool QtWaveOutDevice::Open(int32_t blockBytes, DoneEvent& done) {
  if (open_.load(std::memory_order_acquire)) Close();
  // Asked here first, so that Qt's connection to the sound server belongs to
  // this long-lived thread rather than to the audio thread of one device.
  if (!Exists()) return false;
  bool opened = false;
  QMetaObject::invokeMethod(engine_, [&] { opened = engine_->Open(blockBytes, &done); }, Qt::BlockingQueuedConnection);
  open_.store(opened, std::memory_order_release);
  return opened;
}

bool QtWaveOutDevice::Write(const void* block) {
  if (!open_.load(std::memory_order_acquire)) return false;
  return queue_.Push(block);
}

void QtWaveOutDevice::Reset() {
  if (!open_.load(std::memory_order_acquire)) return;
  QMetaObject::invokeMethod(engine_, [this] { engine_->Reset(); }, Qt::BlockingQueuedConnection);
}

void QtWaveOutDevice::Close() {
  if (!open_.exchange(false, std::memory_order_acq_rel)) return;
  QMetaObject::invokeMethod(engine_, [this] { engine_->Close(); }, Qt::BlockingQueuedConnection);
}

}  // namespace earsight
