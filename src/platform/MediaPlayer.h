#pragma once

#include <QString>

namespace earsight {

// A media-player control: a file name, open, and the transport buttons.
// Operations that fail raise an error whose message names the file.
class MediaPlayer {
 public:
  virtual ~MediaPlayer() = default;
  virtual void SetFileName(const QString& name) = 0;
  virtual QString FileName() const = 0;
  // Closes what is open, then opens the named file.
  virtual void Open() = 0;
  virtual bool IsOpen() const = 0;
  // Plays from the current position (rewinding first when at the end).
  virtual void Play() = 0;
  // Whether playing goes round from the end to the start until stopped, or
  // ends at the end (the default, and what Open returns to).
  virtual void SetLooping(bool looping) = 0;
  virtual void Pause() = 0;
  // Halts playing; requires an open file.
  virtual void Stop() = 0;
  // Returns to the start.
  virtual void Back() = 0;
};

}  // namespace earsight
