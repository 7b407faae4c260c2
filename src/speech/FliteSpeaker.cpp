#include "FliteSpeaker.h"

#include <chrono>

namespace earsight {

FliteSpeaker::FliteSpeaker(AudioEngine& engine)
    : engine_(engine), synthesizer_(FliteSynthesizer::Get()), voice_(engine) {
  if (synthesizer_ != nullptr) synthesis_ = std::thread([this] { Synthesize(); });
}

FliteSpeaker::~FliteSpeaker() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  if (synthesis_.joinable()) synthesis_.join();
}

void FliteSpeaker::Say(const QString& text) {
  // With nowhere to play, nothing is kept waiting to be said.
  if (synthesizer_ == nullptr || !engine_.EnsureRunning()) return;
  {
    const std::lock_guard lock(mutex_);
    texts_.push_back(text);
    ++unplayed_;
  }
  wake_.notify_one();
}

void FliteSpeaker::Synthesize() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !texts_.empty(); });
    if (ending_) return;
    const QString text = texts_.front();
    texts_.pop_front();
    const uint64_t cuts = cuts_;
    lock.unlock();
    std::vector<int16_t> samples = synthesizer_->Speak(text, rate_.load());
    lock.lock();
    // Every slot holds a text not yet played: wait for one to be played.
    while (!ending_ && cuts == cuts_ && !voice_.Queue(std::move(samples))) {
      wake_.wait_for(lock, std::chrono::milliseconds(20));
    }
    // Cut meanwhile, the text was counted off by the cut.
    if (cuts == cuts_) --unplayed_;
  }
}

void FliteSpeaker::Cut() {
  {
    const std::lock_guard lock(mutex_);
    // The waiting texts, and the one being made unless it was queued already.
    ++cuts_;
    texts_.clear();
    unplayed_.store(0);
    // Under the lock, as the queueing is: a text said after the cut is never cut.
    voice_.Cut();
  }
  wake_.notify_one();
}

}  // namespace earsight
