#pragma once

#include <QStringList>
#include <functional>

#include "speech/Speaker.h"

namespace earsight::testing {

// Records what would be said, and when the voice was held and let go:
// "say: ...", "pause", "resume", "cut". Each text is said at once; the rate and
// volume last set are kept apart from the log.
class RecordingSpeaker : public Speaker {
 public:
  void Say(const QString& text) override {
    log << QStringLiteral("say: ") + text;
    if (onSay) onSay(text);
  }
  void Pause() override { log << QStringLiteral("pause"); }
  void Resume() override { log << QStringLiteral("resume"); }
  void SetRate(double value) override { rate = value; }
  void SetVolume(double value) override { volume = value; }
  bool HasVoice() const override { return voice; }
  bool Busy() const override { return busy; }
  void Cut() override {
    log << QStringLiteral("cut");
    busy = false;
  }

  QStringList Said() const {
    QStringList texts;
    for (const QString& line : log)
      if (line.startsWith(QLatin1String("say: "))) texts << line.mid(5);
    return texts;
  }
  QStringList log;
  double rate = -2, volume = -2;  // out of range until set
  bool voice = true;              // false: a speech engine without a voice
  bool busy = false;              // true: as if still saying the last text
  // Called with each text as it is said (to look at what else goes on just then).
  std::function<void(const QString&)> onSay;
};

}  // namespace earsight::testing
