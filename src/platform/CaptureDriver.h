#pragma once

#include <QImage>
#include <QTimer>
#include <functional>
#include <optional>

namespace earsight {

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
};

}  // namespace earsight
