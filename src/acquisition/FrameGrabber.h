#pragma once

#include <QDateTime>
#include <QLocale>
#include <functional>
#include <optional>

#include "Snapshots.h"
#include "Unit1State.h"
#include "platform/CaptureDriver.h"

namespace earsight {

// Where the frame in FrameBitmap came from.
struct GrabOrigin {
  bool fallback = true;
  // A captured frame's age when it was grabbed, when the driver can tell.
  std::optional<double> frameAgeMs;
};

// Fills FrameBitmap with the next frame and saves snapshots.
class FrameGrabber {
 public:
  FrameGrabber(Unit1State& unit, CaptureDriver& driver, SnapshotFolder& folder);

  // A captured frame when the capture window, the grab, the copy and the handover
  // all succeed, in this order; otherwise the fallback frame file.
  void GrabFrame();
  // Writes FrameBitmap to "<folder><snapshot name>.bmp", overwriting.
  void SaveSnapshot();
  // The path SaveSnapshot wrote last.
  const QString& LastSnapshot() const { return lastSnapshot_; }
  const GrabOrigin& LastGrab() const { return lastGrab_; }

  // Injected for tests: the local time and the locale of snapshot names.
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
  QLocale Locale = QLocale::system();

 private:
  void LoadFallback();

  Unit1State& unit_;
  CaptureDriver& driver_;
  SnapshotFolder& folder_;
  QString lastSnapshot_;
  GrabOrigin lastGrab_;
};

}  // namespace earsight
