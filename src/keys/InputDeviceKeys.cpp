/*
 * Opens Linux input devices, or one named file or pipe, and turns the event records read from them
 * into keyAction signals. A QSocketNotifier calls Read when a descriptor has data; Read passes the
 * bytes to that device's decoder and lets KeepPace pause the notifier when too many come. The path
 * of a device that vanishes goes into gone_, and the retry_ timer brings it back through Retry,
 * which for "auto" is a full Scan. Everything runs on one event loop, so the lists need no lock,
 * but a signal handler may destroy the object in the middle of Read.
 */
#include "InputDeviceKeys.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>

#include "InputEventDecoder.h"

namespace earsight {

namespace {

// These codes only choose which devices "auto" opens. What a key does is decided in ScreenOffKeys,
// where the keypad digits and keypad Enter have no entry.
constexpr uint16_t kMediaAndKeypadKeys[] = {
    KEY_PLAYPAUSE, KEY_PLAYCD, KEY_PAUSECD, KEY_NEXTSONG, KEY_PREVIOUSSONG, KEY_VOLUMEUP, KEY_VOLUMEDOWN, KEY_MUTE,
    KEY_KP0,       KEY_KP1,    KEY_KP2,     KEY_KP3,     KEY_KP4,          KEY_KP5,      KEY_KP6,        KEY_KP7,
    KEY_KP8,       KEY_KP9,    KEY_KPPLUS,  KEY_KPMINUS, KEY_KPENTER,
};
// Records a read at most, so that a long recording does not hold the event loop.
constexpr size_t kRecordsPerRead = 64;

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

// One open path. Each has its own decoder, so the cut record of one device is never joined to
// bytes of another.
struct InputDeviceKeys::Device {
  QString path;
  int fd = -1;
  bool characterDevice = false;
  InputEventDecoder decoder;
  std::unique_ptr<QSocketNotifier> notifier;
  // The pace of reading: records read in the second that began at paceStart.
  std::chrono::steady_clock::time_point paceStart;
  uint64_t recordsThisSecond = 0;
  bool floodTold = false;

  ~Device() {
    // Before the close: the notifier must not watch a descriptor that is closed or already reused
    // for another file.
    notifier.reset();
    if (fd >= 0) ::close(fd);
  }
};

QString CannotReadMessage(const QString& path, int error) {
  QString line = QStringLiteral("cannot read %1: %2").arg(path, Reason(error));
  if (error == EACCES || error == EPERM)
    line += QStringLiteral(" \u2014 add yourself to the 'input' group (sudo adduser $USER input) and log in again");
  return line;
}

bool HasMediaOrKeypadKeys(const std::vector<uint8_t>& keyBits) {
  return std::any_of(std::begin(kMediaAndKeypadKeys), std::end(kMediaAndKeypadKeys), [&](uint16_t code) {
    // Code c is bit c % 8 of byte c / 8: KEY_MUTE, 113, is bit 1 of byte 14. A code past the end
    // of keyBits counts as absent.
    return code / 8u < keyBits.size() && (keyBits[code / 8u] & (1u << (code % 8u))) != 0;
  });
}

InputDeviceKeys::InputDeviceKeys(InputDeviceOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  retry_.setInterval(options_.retryMs);
  connect(&retry_, &QTimer::timeout, this, &InputDeviceKeys::Retry);
}

InputDeviceKeys::~InputDeviceKeys() = default;

QStringList InputDeviceKeys::Open() const {
  QStringList paths;
  for (const auto& device : devices_) paths << device->path;
  return paths;
}

bool InputDeviceKeys::Start(QString* error) {
  if (options_.device == QLatin1String("auto")) {
    Scan();
    retry_.start();
    return true;
  }
  return OpenDevice(options_.device, error);
}

bool InputDeviceKeys::OpenDevice(const QString& path, QString* error) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = CannotReadMessage(path, errno);
    return false;
  }
  auto device = std::make_unique<Device>();
  device->path = path;
  device->fd = fd;
  struct stat status {};
  device->characterDevice = ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
  // Only a character device is asked for the grab, so plain files and pipes give no message. A
  // refused grab is not a failure: the device is read shared.
  if (options_.grab && device->characterDevice && ::ioctl(fd, EVIOCGRAB, 1) != 0)
    emit message(QStringLiteral("cannot take %1 from other programs: %2; they hear its keys too").arg(path, Reason(errno)));
  device->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  Device* raw = device.get();
  connect(device->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { Read(*raw); });
  devices_.push_back(std::move(device));
  return true;
}

void InputDeviceKeys::Read(Device& device) {
  char bytes[kRecordsPerRead * sizeof(input_event)];
  const ssize_t got = ::read(device.fd, bytes, sizeof bytes);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // Copied because Close destroys the Device that the parameter refers to.
  const QString path = device.path;
  if (got < 0) {
    // Saved before Close, whose system calls may overwrite errno.
    const int error = errno;
    Close(path);
    // Only ENODEV is waited for. After another error a named device stays closed, while "auto" may
    // find it in a later Scan.
    if (error == ENODEV) {
      emit message(QStringLiteral("%1 went away; it is read again when it is back").arg(path));
      gone_.insert(path);
      retry_.start();
    } else {
      emit message(CannotReadMessage(path, error));
    }
    return;
  }
  if (got == 0) {
    // A file or a pipe at its end; a device never ends this way.
    if (device.decoder.Pending() != 0)
      emit message(QStringLiteral("%1 ends in a part of an event record (%2 of %3 bytes), ignored")
                       .arg(path)
                       .arg(device.decoder.Pending())
                       .arg(sizeof(input_event)));
    Close(path);
    if (devices_.empty() && options_.device != QLatin1String("auto")) emit ended();
    return;
  }
  recordsRead_ += static_cast<uint64_t>(got) / sizeof(input_event);
  KeepPace(device, static_cast<uint64_t>(got) / sizeof(input_event));
  // A handler may delete this object, and the device with it. Feed returned a vector of its own,
  // so the loop can still test alive without touching a member.
  const QPointer<InputDeviceKeys> alive(this);
  for (const KeyAction action : device.decoder.Feed({bytes, static_cast<size_t>(got)})) {
    emit keyAction(action);
    if (!alive) return;  // a key that ended the reader (quit)
  }
}

void InputDeviceKeys::KeepPace(Device& device, uint64_t records) {
  const auto now = std::chrono::steady_clock::now();
  if (now - device.paceStart >= std::chrono::seconds(1)) {
    device.paceStart = now;
    device.recordsThisSecond = 0;
  }
  device.recordsThisSecond += records;
  // With full reads of 64 records the count reaches 2048 at the 32nd read, which passes the limit
  // of 2000, and the notifier is off until the second is over.
  if (device.recordsThisSecond < kMaxRecordsPerSecond) return;
  if (!std::exchange(device.floodTold, true))
    emit message(QStringLiteral("%1 sends more than %2 event records a second, more than any keyboard; "
                                "it is read at that pace")
                     .arg(device.path)
                     .arg(kMaxRecordsPerSecond));
  // Read no more until this second is over; the path finds the device again,
  // unless it was closed meanwhile.
  device.notifier->setEnabled(false);
  // Rounded up: 699.2 ms left become 700. Rounded down, reading could resume inside the same
  // second, with the count still at its limit.
  const auto rest = std::chrono::ceil<std::chrono::milliseconds>(device.paceStart + std::chrono::seconds(1) - now);
  QTimer::singleShot(rest, this, [this, path = device.path, notifier = QPointer<QSocketNotifier>(device.notifier.get())] {
    if (notifier.isNull()) return;
    for (const auto& open : devices_)
      if (open->path == path && open->notifier.get() == notifier) open->notifier->setEnabled(true);
  });
}

void InputDeviceKeys::Close(const QString& path) {
  const auto found = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d->path == path; });
  if (found == devices_.end()) return;
  // Its notifier may be the caller: deleted once the event is done.
  (*found)->notifier->setEnabled(false);
  (*found)->notifier.release()->deleteLater();
  devices_.erase(found);
}

void InputDeviceKeys::Retry() {
  if (options_.device == QLatin1String("auto")) {
    Scan();
    return;
  }
  // A copy is walked because the loop removes from gone_.
  for (const QString& path : QSet<QString>(gone_)) {
    if (!OpenDevice(path, nullptr)) continue;
    gone_.remove(path);
    emit message(QStringLiteral("%1 is back").arg(path));
  }
  if (gone_.isEmpty()) retry_.stop();
}

void InputDeviceKeys::Scan() {
  const QStringList open = Open();
  const QDir folder(options_.folder);
  // QDir::System is needed for device nodes to be listed, since they are not regular files.
  for (const QString& name : folder.entryList({QStringLiteral("event*")}, QDir::System | QDir::Files, QDir::Name)) {
    const QString path = folder.filePath(name);
    if (open.contains(path)) continue;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      // One line for all: the same permission is missing for each.
      if ((errno == EACCES || errno == EPERM) && refused_.isEmpty()) emit message(CannotReadMessage(path, errno));
      refused_.insert(path);
      continue;
    }
    std::vector<uint8_t> bits(KEY_MAX / 8 + 1);
    const bool keyed = ::ioctl(fd, EVIOCGBIT(EV_KEY, bits.size()), bits.data()) >= 0 && HasMediaOrKeypadKeys(bits);
    ::close(fd);
    if (!keyed || !OpenDevice(path, nullptr)) continue;
    // remove is true only for a path that had gone away, which picks the wording and clears it
    // from gone_ at once.
    emit message(gone_.remove(path) ? QStringLiteral("%1 is back").arg(path) : QStringLiteral("reading keys from %1").arg(path));
  }
  if (devices_.empty() && !reportedNone_) {
    reportedNone_ = true;
    emit message(QStringLiteral("no input device with media or keypad keys in %1 yet; looking again every %2 s")
                     .arg(options_.folder)
                     .arg(options_.retryMs / 1000.0));
  }
}

}  // namespace earsight
