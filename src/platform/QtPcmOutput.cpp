/*
 * Plays a PcmSource through a QAudioSink that lives on a thread of its own. Start and Stop hand
 * the work to that thread and block until it is done, so the sink is made, started and destroyed
 * there. While playing, the sink pulls from a PullDevice, which has the source render in place;
 * the source must therefore live until Stop returns.
 */
#include "QtPcmOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <memory>

namespace earsight {

namespace {

// The sink pulls from here; each read renders straight into Qt's buffer.
class PullDevice : public QIODevice {
 public:
  explicit PullDevice(PcmSource& source) : source_(source) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return 1 << 20; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    // A frame is four bytes, two 16-bit samples: a request for 1026 bytes renders 256 frames and
    // returns 1024.
    const int frames = static_cast<int>(maxSize / 4);
    source_.Render(reinterpret_cast<int16_t*>(data), frames);
    return static_cast<qint64>(frames) * 4;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  PcmSource& source_;
};

}  // namespace

class QtPcmOutput::Engine : public QObject {
 public:
  bool Start(PcmSource* source, int bufferMs) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return false;
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) return false;
    sink_ = std::make_unique<QAudioSink>(device, format);
    // Qt wants microseconds: 30 ms is 30000, which gives 1323 frames or 5292 bytes.
    sink_->setBufferSize(format.bytesForDuration(static_cast<qint64>(bufferMs) * 1000));
    pull_ = std::make_unique<PullDevice>(*source);
    sink_->start(pull_.get());
    if (sink_->error() != QAudio::NoError) {
      Stop();
      return false;
    }
    return true;
  }
  void Stop() {
    // The sink goes first, as it holds a plain pointer to the device it reads from.
    if (sink_) sink_->stop();
    sink_.reset();
    pull_.reset();
  }

 private:
  std::unique_ptr<QAudioSink> sink_;
  std::unique_ptr<PullDevice> pull_;
};

QtPcmOutput::QtPcmOutput(int bufferMs) : bufferMs_(bufferMs) {
  thread_.setObjectName(QStringLiteral("earsight-pcm-output"));
  engine_ = new Engine;
  engine_->moveToThread(&thread_);  // before the thread runs: nothing else touches the engine yet
  thread_.start(QThread::TimeCriticalPriority);
}

QtPcmOutput::~QtPcmOutput() {
  Stop();
  thread_.quit();
  thread_.wait();
  delete engine_;  // its thread has ended and its sink is gone: nothing else uses it
}

bool QtPcmOutput::Start(PcmSource& source) {
  // While running, a second call keeps the first source and ignores the new one.
  if (running_) return true;
  bool started = false;
  // Blocking keeps the captured references valid; called from the engine's own thread, it would
  // deadlock.
  QMetaObject::invokeMethod(
      engine_, [&] { started = engine_->Start(&source, bufferMs_); }, Qt::BlockingQueuedConnection);
  running_ = started;
  return started;
}

void QtPcmOutput::Stop() {
  if (!running_) return;
  QMetaObject::invokeMethod(engine_, [this] { engine_->Stop(); }, Qt::BlockingQueuedConnection);
  running_ = false;
}

}  // namespace earsight
