/*
 * Routes each text to the voice and the notice callback, at once or after a sweep. Say packs the
 * text with the present speech state, then delivers it, or queues it while inSweep_ is set.
 * SweepEnded clears that flag, resumes the speaker and sends the queue through Deliver in order.
 */
#include "Announcer.h"

#include <algorithm>

namespace earsight {

void Announcer::Say(const QString& text, Topic topic, Reach reach) {
  if (text.isEmpty()) return;
  const Announcement announcement{text, topic, reach, Enabled()};
  if (!inSweep_) return Deliver(announcement);
  // Waiting volume 40, mode 2 and then volume 45 leaves mode 2, volume 45; news and errors are all
  // kept.
  if (topic != Topic::News && topic != Topic::Error)
    std::erase_if(waiting_, [topic](const Announcement& older) { return older.topic == topic; });
  waiting_.push_back(announcement);
}

void Announcer::Deliver(const Announcement& announcement) {
  if (announcement.voiced && speaker_ != nullptr) {
    if (speaker_->HasVoice()) {
      speaker_->Say(announcement.text);
    } else {
      if (!std::exchange(noVoiceTold_, true) && noVoice_) noVoice_();
      if (announcement.topic == Topic::Error && errorSignal_) errorSignal_();
    }
  }
  if (announcement.reach == Reach::VoiceAndNotice && notice_) notice_(announcement.text);
}

void Announcer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  // Said before the flag drops, because Say records Enabled() in the announcement: afterwards it
  // would go out unvoiced. Queued during a sweep, it is still spoken at the end.
  if (!enabled) Say(QStringLiteral("speech off"));
  enabled_ = enabled;
  if (enabled) Say(QStringLiteral("speech on"));
}

void Announcer::SweepBegan() {
  if (inSweep_) return;
  inSweep_ = true;
  if (speaker_ != nullptr) speaker_->Pause();
}

void Announcer::SweepEnded() {
  if (!inSweep_) return;
  inSweep_ = false;
  if (speaker_ != nullptr) speaker_->Resume();
  for (const Announcement& announcement : std::exchange(waiting_, {})) Deliver(announcement);
}

}  // namespace earsight
