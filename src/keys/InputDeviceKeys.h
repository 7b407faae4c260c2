#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "Shortcuts.h"

namespace earsight {

struct InputDeviceOptions {
  // A device or any readable file or pipe of input_event records, or "auto".
  QString device;
  // Take the device's keys from every other program (EVIOCGRAB).
  bool grab = false;
  // Where "auto" looks for event devices.
  QString folder = QStringLiteral("/dev/input");
  // How often a device that went away is looked for again, and "auto" looks for new ones.
  int retryMs = 2000;
};

// The keys of screen-off use from Linux input devices (evdev), read on the
// event loop of the thread that made this, by default shared with the other
// programs (the desktop still hears its volume keys).
//
// A named device that cannot be opened is an error of Start. A device that
// goes away (unplugged) is reported once and opened again when it is back;
// "auto" opens every event device with media or keypad keys that it may read,
// and looks again every retryMs for new ones and ones that came back. A file
// or pipe is read to its end, then `ended` is emitted.
class InputDeviceKeys : public QObject {
  Q_OBJECT

 public:
  explicit InputDeviceKeys(InputDeviceOptions options, QObject* parent = nullptr);
  ~InputDeviceKeys() override;

  // False with the message (one line) when the named device cannot be read.
  bool Start(QString* error);
  // The paths being read now.
  QStringList Open() const;
  // Event records read so far, from every device.
  uint64_t RecordsRead() const { return recordsRead_; }

  // A keyboard sends a few dozen records a second, held keys included; a
  // device or file that sends more (/dev/zero, a stuck driver) is read at this
  // pace, so that it cannot take a core.
  static constexpr uint64_t kMaxRecordsPerSecond = 2000;

 signals:
  void keyAction(earsight::KeyAction action);
  // A line for stderr: a device gone or back, one that cannot be read or grabbed.
  void message(const QString& line);
  void ended();

 private:
  struct Device;
  bool OpenDevice(const QString& path, QString* error);
  void Read(Device& device);
  void KeepPace(Device& device, uint64_t records);
  void Close(const QString& path);
  void Retry();
  void Scan();

  const InputDeviceOptions options_;
  std::vector<std::unique_ptr<Device>> devices_;
  QSet<QString> gone_;       // named or found devices that went away
  QSet<QString> refused_;    // reported as unreadable, not reported again
  bool reportedNone_ = false;
  uint64_t recordsRead_ = 0;
  QTimer retry_;
};

// "cannot read PATH: REASON", with what to do when it is a missing permission.
QString CannotReadMessage(const QString& path, int error);
// Whether a device's key bits (EVIOCGBIT(EV_KEY)) hold media or keypad keys.
bool HasMediaOrKeypadKeys(const std::vector<uint8_t>& keyBits);

}  // namespace earsight
