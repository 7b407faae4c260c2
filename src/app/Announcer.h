#pragma once

#include <QString>
#include <QStringList>

#include "Speaker.h"

namespace earsight {

// What the program says, and when: nothing while speech is off, and nothing
// while a bird sweep plays its pulses (the voice is held and the texts wait).
class Announcer {
 public:
  explicit Announcer(Speaker* speaker, bool enabled) : speaker_(speaker), enabled_(enabled) {}

  void Say(const QString& text);
  bool Enabled() const { return enabled_ && speaker_ != nullptr; }
  // Turning speech off or on is said (the last thing before going quiet).
  void SetEnabled(bool enabled);
  void SetSpeaker(Speaker* speaker) { speaker_ = speaker; }
  Speaker* speaker() const { return speaker_; }

  void SweepBegan();
  void SweepEnded();

 private:
  Speaker* speaker_;
  bool enabled_;
  bool inSweep_ = false;
  QStringList waiting_;
};

// Holds the voice for the length of a scope (a sweep that may throw).
class SweepScope {
 public:
  explicit SweepScope(Announcer& announcer) : announcer_(announcer) { announcer_.SweepBegan(); }
  ~SweepScope() { announcer_.SweepEnded(); }
  SweepScope(const SweepScope&) = delete;
  SweepScope& operator=(const SweepScope&) = delete;

 private:
  Announcer& announcer_;
};

}  // namespace earsight
