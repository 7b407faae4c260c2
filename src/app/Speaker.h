#pragma once

#include <QString>

namespace earsight {

// A voice: says texts in turn. Pause holds the voice (a texts said meanwhile
// waits); Resume lets it go on.
class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Say(const QString& text) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
};

}  // namespace earsight
