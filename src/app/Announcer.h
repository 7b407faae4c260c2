#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "Speaker.h"

namespace earsight {

// Who hears an announcement: the program's own voice and screen readers (a
// notice), or the voice alone, for what a screen reader reads elsewhere (an
// error's message box).
enum class Reach { VoiceAndNotice, VoiceOnly };

// What an announcement is about. Of a setting's changes (volume, balance, mode, the voice's own)
// that wait behind the pulses only the newest is said: the user wants where it
// stands, not each step on the way. Errors matter even without a voice.
enum class Topic { News, Error, Volume, Balance, Mode, SpeechRate, SpeechVolume };

// What the program says, and when: the voice says nothing while speech is off;
// notices go out whether it is on or not; and nothing is said while a bird
// sweep plays its pulses (the voice is held and the texts wait, in order).
// A speaker without a voice says nothing: that is told once, and an error
// sounds the error signal instead.
class Announcer {
 public:
  explicit Announcer(Speaker* speaker, bool enabled) : speaker_(speaker), enabled_(enabled) {}

  void Say(const QString& text, Topic topic = Topic::News, Reach reach = Reach::VoiceAndNotice);
  // Where notices go (the windows' notice line); none by default.
  void SetNotice(std::function<void(const QString&)> notice) { notice_ = std::move(notice); }
  // What sounds for an error while there is no voice; nothing by default.
  void SetErrorSignal(std::function<void()> signal) { errorSignal_ = std::move(signal); }
  // Told the first time something should be said and there is no voice.
  void SetNoVoice(std::function<void()> told) { noVoice_ = std::move(told); }
  bool Enabled() const { return enabled_ && speaker_ != nullptr; }
  // Turning speech off or on is said (the last thing before going quiet).
  void SetEnabled(bool enabled);
  void SetSpeaker(Speaker* speaker) { speaker_ = speaker; }
  Speaker* speaker() const { return speaker_; }

  void SweepBegan();
  void SweepEnded();
  // The voice is saying something, or texts wait behind the pulses.
  bool Speaking() const { return inSweep_ || (speaker_ != nullptr && speaker_->HasVoice() && speaker_->Busy()); }

 private:
  struct Announcement {
    QString text;
    Topic topic;
    Reach reach;
    bool voiced;  // speech was on when it came
  };
  void Deliver(const Announcement& announcement);

  Speaker* speaker_;
  bool enabled_;
  bool inSweep_ = false;
  std::vector<Announcement> waiting_;
  std::function<void(const QString&)> notice_;
  std::function<void()> errorSignal_;
  std::function<void()> noVoice_;
  bool noVoiceTold_ = false;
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
