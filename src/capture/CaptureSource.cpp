/*
 * Sorts a source argument into a kind by its prefix and tells which kinds deliver live frames.
 */
#include "CaptureSource.h"

namespace earsight {

CaptureSource SourceFromArgument(const QString& argument) {
  static const QString kPipelinePrefix = QStringLiteral("gst:");
  // This prefix is case-sensitive and is cut off, while a URL scheme matches in any case and stays
  // in the location. "GST:x" therefore falls through to Media.
  if (argument.startsWith(kPipelinePrefix)) return {CaptureSource::Kind::Pipeline, argument.mid(kPipelinePrefix.size()), {}};
  const auto hasScheme = [&argument](const char* scheme) {
    return argument.startsWith(QLatin1String(scheme), Qt::CaseInsensitive);
  };
  if (hasScheme("http://") || hasScheme("https://")) return {CaptureSource::Kind::HttpStream, argument, {}};
  if (hasScheme("rtsp://") || hasScheme("rtsps://")) return {CaptureSource::Kind::RtspStream, argument, {}};
  return {CaptureSource::Kind::Media, argument, {}};
}

bool IsLiveSource(CaptureSource::Kind kind) {
  return kind == CaptureSource::Kind::Camera || kind == CaptureSource::Kind::HttpStream ||
         kind == CaptureSource::Kind::RtspStream;
}

}  // namespace earsight
