#include "FrameGrabber.h"

#include "BitmapFile.h"

namespace earsight {

FrameGrabber::FrameGrabber(Unit1State& unit, CaptureDriver& driver, SnapshotFolder& folder)
    : unit_(unit), driver_(driver), folder_(folder) {}

void FrameGrabber::GrabFrame() {
  if (unit_.CaptureWnd && driver_.Grab() == 1 && driver_.Copy() == 1) {
    QImage frame;
    if (driver_.TakeFrame(frame) && !frame.isNull()) {
      unit_.FrameBitmap = std::move(frame);
      return;
    }
  }
  LoadFallback();
}

void FrameGrabber::LoadFallback() {
  folder_.Prepare();
  unit_.FrameBitmap = LoadBitmapFile(folder_.FallbackFramePath());
}

void FrameGrabber::SaveSnapshot() {
  folder_.Prepare();
  const QString path = folder_.Path() + SnapshotName(Locale, Now()) + QLatin1String(".bmp");
  SaveBitmapFile(unit_.FrameBitmap, path);
  lastSnapshot_ = path;
}

}  // namespace earsight
