#include "Fakes.h"

#include <QDir>
#include <QFile>

namespace earsight::testing {

bool FakeCaptureDriver::CreateWindow() {
  Log(QStringLiteral("CreateWindow"));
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
}

void FakeCaptureDriver::Disconnect() {
  Log(QStringLiteral("Disconnect"));
  connected = false;
}

int FakeCaptureDriver::Grab() {
  Log(QStringLiteral("Grab"));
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
  std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0);
  if (engine != nullptr) engine->Render(out.data(), frames, frames);
  return out;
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
