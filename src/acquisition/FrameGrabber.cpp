/*
 * Fills the shared FrameBitmap from the capture driver or, when any capture step fails, from the
 * fallback file, and writes that same bitmap out as a snapshot. File work goes through the
 * folder's Prepare first, whose problem text becomes an AppError.
 */
#include "FrameGrabber.h"

#include "BitmapFile.h"
#include "core/Errors.h"

namespace earsight {

FrameGrabber::FrameGrabber(Unit1State& unit, CaptureDriver& driver, SnapshotFolder& folder)
    : unit_(unit), driver_(driver), folder_(folder) {}

void FrameGrabber::GrabFrame() {
  if (unit_.CaptureWnd && driver_.Grab() == 1 && driver_.Copy() == 1) {
    QImage frame;
    if (driver_.TakeFrame(frame) && !frame.isNull()) {
      unit_.FrameBitmap = std::move(frame);
      lastGrab_ = {false, driver_.GrabbedFrameAgeMs()};
      return;
    }
  }
  // Reset before loading, so a fallback that throws is still reported as one, while FrameBitmap
  // keeps its earlier frame.
  lastGrab_ = {};
  LoadFallback();
}

void FrameGrabber::LoadFallback() {
  const QString path = folder_.FallbackFramePath();
  const QString problem = folder_.Prepare();
  if (!problem.isEmpty()) throw AppError(QStringLiteral("Cannot open file \"%1\": %2").arg(path, problem));
  unit_.FrameBitmap = LoadBitmapFile(path);
}

void FrameGrabber::SaveSnapshot() {
  const QString problem = folder_.Prepare();
  const QString path = folder_.Path() + SnapshotName(Locale, Now()) + QLatin1String(".bmp");
  if (!problem.isEmpty()) throw AppError(QStringLiteral("Cannot create file \"%1\": %2").arg(path, problem));
  SaveBitmapFile(unit_.FrameBitmap, path);
  lastSnapshot_ = path;
}

}  // namespace earsight
