#pragma once

#include <QStringList>

#include "app/Speaker.h"

namespace earsight::testing {

// Records what would be said, and when the voice was held and let go:
// "say: ...", "pause", "resume".
class RecordingSpeaker : public Speaker {
 public:
  void Say(const QString& text) override { log << QStringLiteral("say: ") + text; }
  void Pause() override { log << QStringLiteral("pause"); }
  void Resume() override { log << QStringLiteral("resume"); }

  QStringList Said() const {
    QStringList texts;
    for (const QString& line : log)
      if (line.startsWith(QLatin1String("say: "))) texts << line.mid(5);
    return texts;
  }
  QStringList log;
};

}  // namespace earsight::testing
