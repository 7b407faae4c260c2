#pragma once

#include <QString>
#include <QStringList>
#include <vector>

typedef struct _GstCaps GstCaps;

namespace earsight {

// A V4L2 camera as GStreamer's device monitor sees it.
struct CameraDevice {
  QString name;
  QString path;       // /dev/videoN
  QStringList modes;  // the frame sizes with their rates, e.g. "640x480 at 30, 15 fps"
};

// The cameras there are, in the order an index counts them.
std::vector<CameraDevice> ListCameras();
QStringList CameraNames();
// The index of a camera given by index or by name (exact, then case-insensitive
// prefix); -1 when there is no such camera. Empty means the first.
int FindCamera(const QString& choice, const QStringList& names);

// The listing of `earsight cameras`: per camera a line of its index, name and
// device path, then a line per frame size, indented; or a line saying there is none.
QString CameraListing(const std::vector<CameraDevice>& cameras);

// The frame sizes and rates that capabilities offer, one line a size in the
// order they come, formats (raw, Motion-JPEG) merged.
QStringList CameraModes(const GstCaps* caps);

}  // namespace earsight
