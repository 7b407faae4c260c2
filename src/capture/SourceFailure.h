#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "CaptureSource.h"

namespace earsight {

// What a pipeline reported when it failed, as the capture driver gathers it
// from the error message (its GError, debug text and details) and from what
// the source had delivered by then.
struct SourceFailure {
  enum class Origin {
    Library,        // an error message of the pipeline
    FrameTooLarge,  // our bound on a frame without end (kMaxFrameBytes)
    NoFileHandles,  // no file handles left to make a pipeline with
  };
  Origin origin = Origin::Library;
  uint32_t domain = 0;  // the GError's domain (a GQuark)
  int code = 0;
  QString message;      // the library's own words
  bool fromSource = false;       // posted by the element named "source"
  std::optional<unsigned> httpStatus;  // souphttpsrc's status code, when it gave one
  uint64_t bytesArrived = 0;     // from the server, before the failure
};

// The most a Motion-JPEG part may take before it ends. A camera's largest
// frame (4K, finest quality) is about 2 MiB; a part that passes this is a
// stream without boundaries, which would otherwise be gathered without end.
constexpr uint64_t kMaxFrameBytes = 8u * 1024 * 1024;

// How a network source's server answers a plain connection, for the cases
// where the library keeps the reason to itself (souphttpsrc reports a refused
// connection only as "Internal data stream error.").
enum class ServerReach { Connects, Refused, UnknownName, Unreachable, NoAnswer, NotChecked };

// Tries a TCP connection to the URL's host and port (the scheme's own when it
// names none), waiting at most timeoutMs. Blocks: call it off the user
// interface thread.
ServerReach ReachServer(const QString& url, int timeoutMs);

// The reason the user is told, in the program's words where the cause is
// known; reach is what ReachServer found, NotChecked when it was not asked.
QString SourceFailureText(const CaptureSource& source, const SourceFailure& failure, ServerReach reach);

// Whether the failure is one where asking the server says more: a network
// source that failed before the server sent anything.
bool WorthReachingServer(const CaptureSource& source, const SourceFailure& failure);

}  // namespace earsight
