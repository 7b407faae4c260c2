#pragma once

#include <QString>

namespace earsight {

// Where driver 0 takes its frames from.
struct CaptureSource {
  enum class Kind {
    Camera,      // a V4L2 camera
    Media,       // a video file, or a URL of one, played once at its own pace
    HttpStream,  // a live Motion-JPEG stream over HTTP(S) (multipart/x-mixed-replace)
    RtspStream,  // a live RTSP stream (H.264 or Motion-JPEG)
    Pipeline,    // a GStreamer pipeline description that produces raw video
  };
  Kind kind = Kind::Camera;
  QString location;  // the file, URL or pipeline description
  QString camera{};  // Camera: index or name of the camera for driver 0; empty for the first
};

// The source a --source argument names: "gst:DESCRIPTION", an http(s):// or
// rtsp(s):// URL, else a video file (or another URL).
CaptureSource SourceFromArgument(const QString& argument);

// Whether frames come as they happen, so that an old frame is a stale one and
// a source that stops is worth trying again.
bool IsLiveSource(CaptureSource::Kind kind);

}  // namespace earsight
