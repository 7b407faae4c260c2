#include "Announcer.h"

namespace earsight {

void Announcer::Say(const QString& text) {
  if (!Enabled() || text.isEmpty()) return;
  if (inSweep_) {
    waiting_ << text;
    return;
  }
  speaker_->Say(text);
}

void Announcer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  if (!enabled) Say(QStringLiteral("speech off"));
  enabled_ = enabled;
  if (enabled) Say(QStringLiteral("speech on"));
  if (!enabled) waiting_.clear();
}

void Announcer::SweepBegan() {
  if (inSweep_) return;
  inSweep_ = true;
  if (speaker_ != nullptr) speaker_->Pause();
}

void Announcer::SweepEnded() {
  if (!inSweep_) return;
  inSweep_ = false;
  if (speaker_ == nullptr) return;
  speaker_->Resume();
  const QStringList texts = std::exchange(waiting_, {});
  for (const QString& text : texts) Say(text);
}

}  // namespace earsight
