#pragma once

#include <QStringList>

#include "app/Speaker.h"

namespace earsight::testing {

// Records what would be said, and when the voice was held and let go:
// "say: ...", "pause", "resume". Each text is said at once; the rate and
// volume last set are kept apart from the log.
class RecordingSpeaker : public Speaker {
 public:
  void Say(const QString& text) override {
    log << QStringLiteral("say: ") + text;
  }
  void Pause() override { log << QStringLiteral("pause"); }
  void Resume() override { log << QStringLiteral("resume"); }
  void SetRate(double value) override { rate = value; }
  void SetVolume(double value) override { volume = value; }

  QStringList Said() const {
    QStringList texts;
    for (const QString& line : log)
      if (line.startsWith(QLatin1String("say: "))) texts << line.mid(5);
    return texts;
  }
  QStringList log;
  double rate = -2, volume = -2;  // out of range until set
};

}  // namespace earsight::testing
