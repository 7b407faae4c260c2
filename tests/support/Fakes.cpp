/*
 * Test doubles that log calls and give the answers a test has set, an audio back end that renders
 * on request, and a probe that shows whether an event loop is being served. The capture driver
 * keeps a small state per connection: a late first frame counts as awaited until EndFirstFrameWait
 * or a grab marks it as come. The probe arms its three events in its constructor, and its flags
 * change only once events are processed.
 */
#include "Fakes.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <utility>

namespace earsight::testing {

bool FakeCaptureDriver::CreateWindow() {
  Log(QStringLiteral("CreateWindow"));
  // Only a successful creation counts, so a test can compare windows with zero to find one left
  // open.
  if (canCreate) ++windows;
  return canCreate;
}

void FakeCaptureDriver::DestroyWindow() {
  Log(QStringLiteral("DestroyWindow"));
  --windows;
}

void FakeCaptureDriver::Connect(int driver) {
  Log(QStringLiteral("Connect %1").arg(driver));
  connected = true;
  // Each connection waits for its own first frame, so a reconnect forgets the earlier one and
  // drops a callback still stored.
  firstFrameCame_ = false;
  ready_ = nullptr;
}

void FakeCaptureDriver::Disconnect() {
  Log(QStringLiteral("Disconnect"));
  connected = false;
  ready_ = nullptr;
}

bool FakeCaptureDriver::GrabWouldWait() const { return connected && firstFrameLate && !firstFrameCame_; }

void FakeCaptureDriver::AwaitFirstFrame(std::function<void()> ready) {
  Log(QStringLiteral("AwaitFirstFrame"));
  ready_ = std::move(ready);
}

bool FakeCaptureDriver::EndFirstFrameWait() {
  firstFrameCame_ = true;
  if (!ready_) return false;
  Log(QStringLiteral("FirstFrameWaitEnded"));
  // The stored callback is emptied before it runs, so the callback may itself call AwaitFirstFrame
  // without its new entry being wiped afterwards.
  std::exchange(ready_, nullptr)();
  return true;
}

int FakeCaptureDriver::Grab() {
  Log(QStringLiteral("Grab"));
  firstFrameCame_ = true;  // a connection's later grabs never wait
  return grabResult;
}

int FakeCaptureDriver::Copy() {
  Log(QStringLiteral("Copy"));
  return copyResult;
}

bool FakeCaptureDriver::TakeFrame(QImage& out) {
  Log(QStringLiteral("TakeFrame"));
  if (!frameAtHand) return false;
  out = frame;
  return true;
}

void FakeTimer::SetEnabled(bool enabled) {
  if (log_ != nullptr) log_->Add(enabled ? QStringLiteral("TimerOn") : QStringLiteral("TimerOff"));
  enabled_ = enabled;
}

void FakeTimer::SetInterval(uint32_t milliseconds) {
  if (log_ != nullptr) log_->Add(QStringLiteral("Interval %1").arg(milliseconds));
  ++intervalWrites;
  interval_ = milliseconds;
}

std::vector<int16_t> ManualAudioBackend::Pull(int frames) {
  // Two samples per frame, zeroed first, so that without an engine the result is silence of the
  // full length.
  std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0);
  if (engine != nullptr) engine->Render(out.data(), frames, frames);
  return out;
}

namespace {

// Where a key press is delivered, as to a window's control: any object takes
// posted events, so no widget is needed for it.
class KeyCatcher : public QObject {
 public:
  explicit KeyCatcher(bool& caught) : caught_(caught) {}

 protected:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::event(event);
    caught_ = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    return true;
  }

 private:
  bool& caught_;
};

}  // namespace

// Holds what the armed events need. The probe's flags outlive it, which matters because the
// catcher keeps a reference to one of them.
struct EventProbe::Parts {
  int pipe[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier;
  std::unique_ptr<KeyCatcher> widget;  // takes the posted key
  QTimer timer;
};

EventProbe::EventProbe() : parts_(std::make_unique<Parts>()) {
  parts_->timer.setSingleShot(true);
  QObject::connect(&parts_->timer, &QTimer::timeout, [this] { timerFired = true; });
  parts_->timer.start(0);
  // The byte is written before the notifier exists, so the read end is already readable when the
  // event loop first looks at it.
  if (::pipe(parts_->pipe) == 0 && ::write(parts_->pipe[1], "x", 1) == 1) {
    parts_->notifier = std::make_unique<QSocketNotifier>(parts_->pipe[0], QSocketNotifier::Read);
    QObject::connect(parts_->notifier.get(), &QSocketNotifier::activated, [this] {
      char byte = 0;
      socketRead = ::read(parts_->pipe[0], &byte, 1) == 1;
      parts_->notifier->setEnabled(false);
    });
  }
  parts_->widget = std::make_unique<KeyCatcher>(keyDelivered);
  // The event must be on the heap, because postEvent takes ownership of it and deletes it after
  // delivery.
  QCoreApplication::postEvent(parts_->widget.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
}

EventProbe::~EventProbe() {
  // The notifier goes before its descriptor is closed, so that it never watches a closed one.
  parts_->notifier.reset();
  for (const int fd : parts_->pipe)
    if (fd >= 0) ::close(fd);
}

QImage GreyFrame(int width, int height, int level) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(qRgb(level, level, level));
  return image;
}

QString NotAVideo(const QString& folder) {
  QFile notes(QDir(folder).filePath(QStringLiteral("notes.avi")));
  if (!notes.open(QIODevice::WriteOnly)) return {};
  notes.write("Shopping list: bread, milk, a new white cane.\n");
  return notes.fileName();
}

}  // namespace earsight::testing
