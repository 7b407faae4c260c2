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
// notices go out whether it is on or not; and nothing is said under a bird
// sweep's pulses: an announcement that comes during a sweep asks for the rest
// of the sweep to be dropped and waits for its last pulse, and while the voice
// speaks, sweeps are held back (Holding), so each text is heard in one piece.
// A user's action (a key) cuts what is being said, as a screen reader does,
// and what the action says comes as one text when it ends. A newer
// announcement cuts an older one that is still being said, unless that one is
// an error and the newer is not. A speaker without a voice says nothing: that
// is told once, and an error sounds the error signal instead.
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
  // Asked to drop what is left of a playing sweep when a text waits for it.
  void SetSweepCut(std::function<void()> cut) { sweepCut_ = std::move(cut); }
  bool Enabled() const { return enabled_ && speaker_ != nullptr; }
  // Turning speech off or on is said (the last thing before going quiet).
  void SetEnabled(bool enabled);
  void SetEnabledQuietly(bool enabled) { enabled_ = enabled; }
  void SetSpeaker(Speaker* speaker) { speaker_ = speaker; }
  Speaker* speaker() const { return speaker_; }
  // Whether the program's own voice speaks announcements that also go to the
  // notice line: off while a screen reader reads those. Texts only the voice
  // would give (Reach::VoiceOnly) follow it too: the screen reader reads their
  // message boxes.
  void SetVoiceForNotices(bool voice) { voiceForNotices_ = voice; }
  bool VoiceForNotices() const { return voiceForNotices_; }

  // A user's action: what is said cut short, waiting texts dropped (errors
  // stay), and what the action says gathered until ActionEnded.
  void ActionBegan();
  void ActionEnded();
  // Stops the voice at once and drops everything waiting.
  void Silence();

  void SweepBegan();
  void SweepEnded();
  // The voice is saying something, or texts wait behind the pulses.
  bool Speaking() const { return inSweep_ || VoiceBusy(); }
  // Sweeps falling due now are to be skipped: the voice speaks or a text waits.
  bool Holding() const { return VoiceBusy() || !waiting_.empty(); }

 private:
  struct Announcement {
    QString text;
    Topic topic;
    Reach reach;
    bool voiced;  // speech was on when it came
  };
  void Deliver(const Announcement& announcement, bool cutsOlder = true);
  bool VoiceBusy() const { return speaker_ != nullptr && speaker_->HasVoice() && speaker_->Busy(); }
  void Queue(const Announcement& announcement, bool cutsSweep = true);

  Speaker* speaker_;
  bool enabled_;
  bool voiceForNotices_ = true;
  bool inSweep_ = false;
  int actionDepth_ = 0;
  bool sweepBeganInAction_ = false;  // the action's words wait for its own pulses
  std::vector<Announcement> gathered_;  // said during the current action
  std::vector<Announcement> waiting_;   // behind a sweep's pulses
  Topic lastTopic_ = Topic::News;       // of the text the voice was last given
  std::function<void(const QString&)> notice_;
  std::function<void()> errorSignal_;
  std::function<void()> noVoice_;
  std::function<void()> sweepCut_;
  bool noVoiceTold_ = false;
};

// A user's action for the length of a scope (a handler that may throw).
class ActionScope {
 public:
  explicit ActionScope(Announcer& announcer) : announcer_(announcer) { announcer_.ActionBegan(); }
  ~ActionScope() { announcer_.ActionEnded(); }
  ActionScope(const ActionScope&) = delete;
  ActionScope& operator=(const ActionScope&) = delete;

 private:
  Announcer& announcer_;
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
