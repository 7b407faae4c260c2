#include "SourcePipeline.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QUrl>

namespace earsight {

QString FrameSinkTail(bool sync) {
  // Scaling first works on the source's own (often smaller, planar) format;
  // the first videoconvert passes through unless videoscale cannot take it.
  return QStringLiteral(
             "videoconvert ! videoscale ! videoconvert ! video/x-raw,format=BGRx,width=352,height=288 ! "
             "appsink name=frames max-buffers=1 drop=true enable-last-sample=false sync=%1")
      .arg(sync ? QLatin1String("true") : QLatin1String("false"));
}

QString MediaUri(const QString& location) {
  const QUrl url(location);
  // A one-letter scheme would be a drive letter; a path with a colon is still a path.
  if (url.isValid() && url.scheme().size() > 1 && !QDir::isAbsolutePath(location)) return location;
  return QUrl::fromLocalFile(QDir::current().absoluteFilePath(location)).toString(QUrl::FullyEncoded);
}

QString StreamingFilePath(const QString& location) {
  const QUrl uri(MediaUri(location));
  if (!uri.isLocalFile()) return {};
  const QString path = uri.toLocalFile();
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) ? path : QString();
}

SourcePipeline PipelineFor(const CaptureSource& source, const QString& cameraDevice) {
  // Files play at their own pace; live sources hand over each frame as it
  // comes, without waiting on the pipeline's clock.
  const QString live = FrameSinkTail(false);
  switch (source.kind) {
    case CaptureSource::Kind::Camera:
      return {QStringLiteral("v4l2src name=source ! decodebin ! ") + live, "device", cameraDevice, {}};
    case CaptureSource::Kind::Media:
      if (QString path = StreamingFilePath(source.location); !path.isEmpty())
        return {QStringLiteral("fdsrc name=source ! decodebin ! ") + FrameSinkTail(true), {}, {}, path};
      return {QStringLiteral("uridecodebin name=source ! ") + FrameSinkTail(true), "uri", MediaUri(source.location), {}};
    case CaptureSource::Kind::HttpStream:
      // retries=0: a server that has gone is tried again by the driver, with its back-off.
      // The demultiplexer and decoder are named for the driver's bound on a frame's size.
      return {QStringLiteral("souphttpsrc name=source is-live=true do-timestamp=true retries=0 ! "
                             "multipartdemux name=demux single-stream=true ! jpegdec name=decoder ! ") + live,
              "location", source.location, {}};
    case CaptureSource::Kind::RtspStream:
      return {QStringLiteral("rtspsrc name=source latency=50 drop-on-latency=true ! decodebin ! ") + live,
              "location", source.location, {}};
    case CaptureSource::Kind::Pipeline:
      // The description's own timing decides: a test source paced by its frame
      // rate, a live one as it comes.
      return {source.location + QStringLiteral(" ! ") + FrameSinkTail(true), {}, {}, {}};
  }
  return {};
}

}  // namespace earsight
