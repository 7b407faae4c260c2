#pragma once

#include <QByteArray>
#include <QString>

#include "CaptureSource.h"

namespace earsight {

// The GStreamer pipeline that brings a source's frames to the program, as a
// description for gst_parse_launch. Every pipeline ends in the same tail: the
// frames are scaled and converted inside the pipeline, on its own threads, to
// 352 x 288 BGRx (the byte order of QImage::Format_RGB32), and an appsink named
// "frames" keeps only the newest one.
struct SourcePipeline {
  QString description;
  // The element named "source" takes the location through this property, set
  // after parsing, so that no URL or path has to be quoted inside the text.
  QByteArray locationProperty;  // empty: nothing to set
  QString location;
  // A FIFO or a device given as a video file: the driver opens it without
  // waiting for a writer and hands the descriptor to the "source" element
  // (fdsrc, which waits for data where it can be stopped). Empty otherwise.
  QString openPath;
};

// The program's sink: what a "gst:" description is followed by.
QString FrameSinkTail(bool sync);

// cameraDevice: the camera's device path, for Kind::Camera.
SourcePipeline PipelineFor(const CaptureSource& source, const QString& cameraDevice);

// A file path (relative to the working folder) or a URI, as a URI.
QString MediaUri(const QString& location);

// The local path of a video location that is a FIFO or a character device,
// whose opening or reading may wait without end; empty for anything else.
QString StreamingFilePath(const QString& location);

}  // namespace earsight
