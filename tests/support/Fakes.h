#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/CaptureDriver.h"
#include "platform/IntervalTimer.h"
#include "platform/MessageSink.h"
#include "audio/AudioBackend.h"
#include "audio/AudioEngine.h"

namespace earsight::testing {

// Records every call as a line of text, for tests of step orders.
struct CallLog {
  QStringList calls;
  void Add(const QString& call) { calls << call; }
};

// Records the messages instead of showing boxes.
class RecordingMessages : public MessageSink {
 public:
  void ShowError(const QString& message) override { errors << message; }
  void ShowMessage(const QString& message) override { messages << message; }
  QStringList errors;
  QStringList messages;
};

// A capture driver whose answers a test sets, logging its calls.
class FakeCaptureDriver : public CaptureDriver {
 public:
  explicit FakeCaptureDriver(CallLog* log = nullptr) : log_(log) {}

  bool canCreate = true;
  int grabResult = 1;
  int copyResult = 1;
  bool frameAtHand = true;
  QImage frame;
  std::optional<double> frameAgeMs;  // what GrabbedFrameAgeMs tells

  bool CreateWindow() override;
  void DestroyWindow() override;
  void Connect(int driver) override;
  void Disconnect() override;
  int Grab() override;
  int Copy() override;
  bool TakeFrame(QImage& out) override;
  std::optional<double> GrabbedFrameAgeMs() const override { return frameAgeMs; }
  bool GrabWouldWait() const override;
  void AwaitFirstFrame(std::function<void()> ready) override;

  // A connection's first frame comes only when the test says (EndFirstFrameWait).
  bool firstFrameLate = false;
  // Tells the one who waits that the first frame came (or that the wait ended:
  // what a grab then gives is the test's grabResult); false when none waits.
  bool EndFirstFrameWait();
  bool FirstFrameAwaited() const { return static_cast<bool>(ready_); }

  int windows = 0;  // capture windows alive
  bool connected = false;

 private:
  void Log(const QString& call) {
    if (log_ != nullptr) log_->Add(call);
  }
  CallLog* log_;
  bool firstFrameCame_ = false;
  std::function<void()> ready_;
};

// A timer that only records what it is told; tests fire ticks by hand.
class FakeTimer : public IntervalTimer {
 public:
  explicit FakeTimer(uint32_t interval = 2000, CallLog* log = nullptr) : interval_(interval), log_(log) {}
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override;
  uint32_t Interval() const override { return interval_; }
  void SetInterval(uint32_t milliseconds) override;

  int intervalWrites = 0;

 private:
  bool enabled_ = false;
  uint32_t interval_;
  CallLog* log_;
};

// A back end that never plays by itself: a test pulls frames as a device would.
class ManualAudioBackend : public AudioBackend {
 public:
  bool available = true;
  AudioEngine* engine = nullptr;
  bool DeviceExists() override { return available; }
  bool Start(AudioEngine& e) override {
    if (!available) return false;
    engine = &e;
    return true;
  }
  bool Running() const override { return engine != nullptr; }
  void Stop() override { engine = nullptr; }
  // What the test says broke while playing.
  QString failure;
  QString Failure() const override { return failure; }
  // Renders exactly `frames` (silence while not started).
  std::vector<int16_t> Pull(int frames);
};

// Events a handler that waits must not hold up, each armed at once: a timer
// due now, a socket with data to read, and a key press posted to a widget (as
// a keyboard's, or a screen reader's over its socket).
class EventProbe {
 public:
  EventProbe();
  ~EventProbe();
  EventProbe(const EventProbe&) = delete;
  EventProbe& operator=(const EventProbe&) = delete;

  bool timerFired = false;
  bool socketRead = false;
  bool keyDelivered = false;
  bool AllServed() const { return timerFired && socketRead && keyDelivered; }

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// A grey frame of the given size and level.
QImage GreyFrame(int width, int height, int level);
// A file named like a video in the folder that holds a shopping list; empty if it cannot be written.
QString NotAVideo(const QString& folder);

}  // namespace earsight::testing
