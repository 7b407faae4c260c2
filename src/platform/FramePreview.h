#pragma once

#include <QImage>

namespace earsight {

// Where a capture driver shows its live frames: the capture window at the top
// left of the main window. Without windows there is none, and a driver runs
// the same without it.
class FramePreview {
 public:
  virtual ~FramePreview() = default;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool Showing() const = 0;
  virtual void ShowFrame(const QImage& frame) = 0;
};

}  // namespace earsight
