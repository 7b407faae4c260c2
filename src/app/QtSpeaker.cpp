/*
 * Speaks queued texts one at a time through a Qt speech engine. Say appends a text and starts it
 * if the engine is ready; after that, each change to Ready pulls the next one through Next, which
 * does nothing while paused. Without a usable engine, engine_ is null and calls do nothing beyond
 * keeping the pause flag.
 */
#include "QtSpeaker.h"

#include <QTextToSpeech>

namespace earsight {

QtSpeaker::QtSpeaker() {
  // Flite needs no speech server; any other engine will do when it is missing.
  const QStringList engines = QTextToSpeech::availableEngines();
  const QString engine = engines.contains(QLatin1String("flite")) ? QStringLiteral("flite") : QString();
  if (!engines.isEmpty()) engine_ = std::make_unique<QTextToSpeech>(engine);
  // The public methods test engine_ for null, so an engine that cannot speak is dropped here.
  if (engine_ && (engine_->state() == QTextToSpeech::Error || engine_->availableVoices().isEmpty())) engine_.reset();
  if (!engine_) return;
  QObject::connect(engine_.get(), &QTextToSpeech::stateChanged, engine_.get(), [this](QTextToSpeech::State state) {
    if (state == QTextToSpeech::Ready) Next();
  });
}

QtSpeaker::~QtSpeaker() = default;

void QtSpeaker::Say(const QString& text) {
  if (!engine_) return;
  queue_ << text;
  if (engine_->state() == QTextToSpeech::Ready) Next();
}

void QtSpeaker::Next() {
  if (paused_ || queue_.isEmpty() || engine_->state() != QTextToSpeech::Ready) return;
  engine_->say(queue_.takeFirst());
}

void QtSpeaker::SetRate(double rate) {
  if (engine_) engine_->setRate(rate);
}

void QtSpeaker::SetVolume(double volume) {
  if (engine_) engine_->setVolume(volume);
}

// An engine can also break down later (its speech server gone).
bool QtSpeaker::HasVoice() const { return engine_ && engine_->state() != QTextToSpeech::Error; }

bool QtSpeaker::Busy() const {
  return engine_ && (!queue_.isEmpty() || engine_->state() == QTextToSpeech::Speaking ||
                     engine_->state() == QTextToSpeech::Paused);
}

void QtSpeaker::Pause() {
  paused_ = true;
  if (engine_ && engine_->state() == QTextToSpeech::Speaking) engine_->pause();
}

void QtSpeaker::Resume() {
  paused_ = false;
  if (!engine_) return;
  // A pause that fell between two texts left the engine Ready, so no state change will come to
  // restart the queue.
  if (engine_->state() == QTextToSpeech::Paused) engine_->resume();
  else Next();
}

}  // namespace earsight
