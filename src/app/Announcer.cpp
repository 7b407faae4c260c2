#include "Announcer.h"

namespace earsight {

void Announcer::Say(const QString& text, Reach reach) {
  if (text.isEmpty()) return;
  if (inSweep_) {
    waiting_.emplace_back(text, reach);
    return;
  }
  if (Enabled()) speaker_->Say(text);
  if (reach == Reach::VoiceAndNotice && notice_) notice_(text);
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
  if (speaker_ != nullptr) speaker_->Pause();
}

void Announcer::SweepEnded() {
  if (!inSweep_) return;
  inSweep_ = false;
  if (speaker_ != nullptr) speaker_->Resume();
  const auto texts = std::exchange(waiting_, {});
  for (const auto& [text, reach] : texts) Say(text, reach);
}

}  // namespace earsight
