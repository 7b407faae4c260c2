#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace earsight {

// Why a source was lost, for words of the program's own: the reason told with
// the loss may be a library's.
enum class SourceLossCause {
  Ended,      // the stream, video or pipeline came to its end
  NoPicture,  // nothing came for a while
  Failed,     // the source reported an error
  NotFound,   // the named camera is not there
  CannotWork, // a pipeline that cannot be made, or no GStreamer
};

struct SourceLoss {
  QString why;  // as it came, for the status line and stderr
  SourceLossCause cause = SourceLossCause::Failed;
  bool camera = false;  // a camera, rather than another kind of source
};

// A video-capture driver seen through its capture window: a 352 x 288 live
// preview at the top left of the main window. Frames are handed over inside the
// program (never through the system clipboard).
class CaptureDriver {
 public:
  virtual ~CaptureDriver() = default;

  // Creates the capture window; false when none can be created.
  virtual bool CreateWindow() = 0;
  // Destroys the capture window (after Disconnect).
  virtual void DestroyWindow() = 0;
  virtual void Connect(int driver) = 0;
  virtual void Disconnect() = 0;
  // 1 when a frame has been grabbed and is shown in the capture window.
  virtual int Grab() = 0;
  // 1 when the grabbed frame has been handed over for TakeFrame.
  virtual int Copy() = 0;
  // Takes the handed-over frame; false when there is none.
  virtual bool TakeFrame(QImage& frame) = 0;
  // How old the grabbed frame was when Grab took it, in ms since it reached
  // the program; none when the driver cannot tell.
  virtual std::optional<double> GrabbedFrameAgeMs() const { return std::nullopt; }

  // Whether a Grab now would first wait for the source's first frame: a
  // connection just begun that has not delivered one. The caller then asks
  // AwaitFirstFrame and grabs when told, serving its events meanwhile.
  virtual bool GrabWouldWait() const { return false; }
  // Calls ready once, from the event loop (never inside this call), when the
  // first frame has arrived or the wait for it has ended: the source failed or
  // its time ran out. A Grab then waits for nothing. A later call replaces
  // ready, and a Disconnect drops it uncalled. A driver that never waits has
  // nothing to wait for.
  virtual void AwaitFirstFrame(std::function<void()> ready) { QTimer::singleShot(0, std::move(ready)); }

  // A source that is lost (its grabs then give no frame, and the caller falls
  // back to its file) and its return are told here, once each, by a driver
  // whose sources can come and go; its owner's session relays them.
  std::function<void(const SourceLoss& loss)> OnSourceLost;
  std::function<void()> OnSourceRecovered;
};

}  // namespace earsight
