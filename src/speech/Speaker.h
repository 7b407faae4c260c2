#pragma once

#include <QString>

namespace earsight {

// A voice: says texts in turn. Pause holds the voice (a text said meanwhile
// waits); Resume lets it go on.
class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Say(const QString& text) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // As the user set them: rate -1 slowest .. 1 fastest, volume 0..1.
  virtual void SetRate(double rate) = 0;
  virtual void SetVolume(double volume) = 0;
  // False when nothing can be said: no speech engine, or one with no voice.
  virtual bool HasVoice() const = 0;
  // A text is being said, or waits to be.
  virtual bool Busy() const = 0;
  // Stops the text being said, quickly and without a click, and drops those
  // waiting: a key or a newer announcement goes first, as with a screen reader.
  virtual void Cut() = 0;
  // Speech is being heard at this moment (for lowering the cues under it).
  virtual bool Sounding() const { return Busy(); }
};

}  // namespace earsight
