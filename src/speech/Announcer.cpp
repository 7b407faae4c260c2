#include "Announcer.h"

#include <algorithm>

namespace earsight {

namespace {

// One text of several: "sound on. volume 50 percent."
QString Joined(const QString& first, const QString& second) {
  QString text = first;
  if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
  return text + QLatin1Char(' ') + second;
}

}  // namespace

void Announcer::Say(const QString& text, Topic topic, Reach reach) {
  if (text.isEmpty()) return;
  const Announcement announcement{text, topic, reach, Enabled()};
  if (actionDepth_ > 0) {
    // Of a setting said twice in one action, the last word stands.
    if (topic != Topic::News && topic != Topic::Error)
      std::erase_if(gathered_, [topic](const Announcement& older) { return older.topic == topic; });
    gathered_.push_back(announcement);
    return;
  }
  Queue(announcement);
}

void Announcer::Queue(const Announcement& announcement, bool cutsSweep) {
  if (!inSweep_) return Deliver(announcement);
  const Topic topic = announcement.topic;
  if (topic != Topic::News && topic != Topic::Error)
    std::erase_if(waiting_, [topic](const Announcement& older) { return older.topic == topic; });
  waiting_.push_back(announcement);
  // The user waits for the words more than for the rest of the pulses; but
  // what the action that began the sweep says (a Once's snapshot) waits for it.
  if (cutsSweep && sweepCut_) sweepCut_();
}

void Announcer::Deliver(const Announcement& announcement, bool cutsOlder) {
  const bool voiceReaches = announcement.voiced && voiceForNotices_;
  if (voiceReaches && speaker_ != nullptr) {
    if (speaker_->HasVoice()) {
      // A newer text goes first, but an error is not cut by news.
      if (cutsOlder && speaker_->Busy() && (lastTopic_ != Topic::Error || announcement.topic == Topic::Error)) speaker_->Cut();
      lastTopic_ = announcement.topic;
      speaker_->Say(announcement.text);
    } else {
      if (!std::exchange(noVoiceTold_, true) && noVoice_) noVoice_();
      if (announcement.topic == Topic::Error && errorSignal_) errorSignal_();
    }
  }
  if (announcement.reach == Reach::VoiceAndNotice && notice_) notice_(announcement.text);
}

void Announcer::ActionBegan() {
  if (actionDepth_++ > 0) return;
  if (speaker_ != nullptr && speaker_->HasVoice() && speaker_->Busy()) speaker_->Cut();
  std::erase_if(waiting_, [](const Announcement& older) { return older.topic != Topic::Error; });
  gathered_.clear();
  sweepBeganInAction_ = false;
}

void Announcer::ActionEnded() {
  if (actionDepth_ == 0 || --actionDepth_ > 0) return;
  std::vector<Announcement> gathered = std::exchange(gathered_, {});
  const bool cutsSweep = !std::exchange(sweepBeganInAction_, false);
  if (gathered.empty()) return;
  // Errors apart, as they came; the rest as one text, under the topic of its
  // last part (what a newer text of that kind replaces).
  Announcement combined{QString(), Topic::News, Reach::VoiceAndNotice, false};
  for (const Announcement& part : gathered) {
    if (part.topic == Topic::Error) {
      Queue(part, cutsSweep);
      continue;
    }
    combined.text = combined.text.isEmpty() ? part.text : Joined(combined.text, part.text);
    combined.topic = part.topic;
    combined.voiced = combined.voiced || part.voiced;
    if (part.reach == Reach::VoiceOnly && combined.text == part.text) combined.reach = Reach::VoiceOnly;
    else combined.reach = Reach::VoiceAndNotice;
  }
  if (!combined.text.isEmpty()) Queue(combined, cutsSweep);
}

void Announcer::Silence() {
  waiting_.clear();
  gathered_.clear();
  if (speaker_ != nullptr) speaker_->Cut();
}

void Announcer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  if (!enabled) Say(QStringLiteral("speech off"));
  enabled_ = enabled;
  if (enabled) Say(QStringLiteral("speech on"));
}

void Announcer::SweepBegan() {
  if (inSweep_) return;
  inSweep_ = true;
  if (actionDepth_ > 0) sweepBeganInAction_ = true;
  if (speaker_ != nullptr) speaker_->Pause();
}

void Announcer::SweepEnded() {
  if (!inSweep_) return;
  inSweep_ = false;
  if (speaker_ != nullptr) speaker_->Resume();
  // What waited together is said in turn, none cutting another.
  for (const Announcement& announcement : std::exchange(waiting_, {})) Deliver(announcement, false);
}

}  // namespace earsight
