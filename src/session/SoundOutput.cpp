#include "SoundOutput.h"

#include <algorithm>
#include <utility>

#include "platform/AudioFormat.h"

namespace earsight {

SoundOutput::SoundOutput(AudioBackend& backend, MessageSink& messages, WaveOutDevice* waveOut, QObject* parent)
    : QObject(parent),
      engine_(std::make_unique<AudioEngine>(backend, &volume_)),
      generatorVoice_(std::make_unique<GeneratorVoice>(*engine_)),
      waveOut_(waveOut != nullptr ? waveOut : generatorVoice_.get()),
      generatorMessages_(messages),
      playback_(std::make_unique<Playback>(generatorPanel_, *waveOut_, generatorMessages_)),
      tram_(std::make_unique<TramPlayer>(*engine_, TramPlayer::DefaultDataFolders())) {
  generatorMessages_.OnMessage = [this](const QString& message) {
    ++generatorMessagesSeen_;
    emit generatorMessage(message);
  };
  generatorMessages_.OnShown = [this](const QString& message) { emit generatorMessageShown(message); };
  generatorPanel_.OnPlayClick = [this] {
    generatorMessages_.Rearm();
    playback_->btnPlayClick();
  };
  generatorPanel_.OnClose = [this] { playback_->FormClose(); };
  pulsesWatch_.setInterval(10);
  connect(&pulsesWatch_, &QTimer::timeout, this, &SoundOutput::WatchPulses);
  // The audio thread only marks a breakdown; this thread looks for it.
  breakdownWatch_.setInterval(100);
  connect(&breakdownWatch_, &QTimer::timeout, this, &SoundOutput::WatchForBreakdown);
  breakdownWatch_.start();
}

SoundOutput::~SoundOutput() { ShutDown(); }

void SoundOutput::ShutDown() {
  if (std::exchange(shutDown_, true)) return;
  pulsesWatch_.stop();
  breakdownWatch_.stop();
  playback_.reset();  // FormDestroy: a running worker is stopped and waited for
  tram_.reset();
  generatorVoice_.reset();
  engine_.reset();  // stops the back end
}

bool SoundOutput::TogglePlayback() {
  const int messages = generatorMessagesSeen_;
  playback_->TogglePlayback();
  return generatorMessagesSeen_ == messages;
}

void SoundOutput::CutPulses() {
  waveOut_->DropWaitingPulses();
  WatchPulses();
}

void SoundOutput::WatchPulses() {
  // Only the engine's own voice says when its pulses have played.
  // A continuous stream (the generator's continuous mode) has no end to wait
  // for: only pulses are waited out.
  if (waveOut_ != generatorVoice_.get() || !generatorVoice_->PulsesPending()) {
    pulsesWatch_.stop();
    emit pulsesPlayedOut();
  } else if (!pulsesWatch_.isActive()) {
    pulsesWatch_.start();
  }
}

void SoundOutput::WatchForBreakdown() {
  const QString failure = engine_->Failure();
  if (failure.isEmpty()) {
    // Playing again: said once, and a new breakdown is told again.
    if (std::exchange(failureTold_, false)) emit soundRecovered();
    return;
  }
  if (failureTold_) return;
  failureTold_ = true;
  emit soundFailed(failure);
}

int SoundOutput::RemainingMs() const {
  const bool tramEnds = tram_->IsPlaying() && !tram_->IsLooping();
  const int tramMs = tramEnds ? static_cast<int>((tram_->Frames() - tram_->Position()) * 1000 / kSampleRate) : 0;
  const int pulsesMs = playback_->IsOpen() ? static_cast<int>(int64_t{GeneratorVoice::kSlots} * playback_->BlockBytes() *
                                                               1000 / (kBytesPerFrame * kSampleRate))
                                           : 0;
  return std::max(tramMs, pulsesMs);
}

SoundOutput::PlayOut::PlayOut(SoundOutput& sound)
    : sound_(sound), heldFrames_(sound.engine_->Running() ? sound.engine_->Backend().LatencyFrames() : 0) {}

bool SoundOutput::PlayOut::Done() {
  AudioEngine& engine = *sound_.engine_;
  if (!engine.Running()) return true;
  const TramPlayer& tram = *sound_.tram_;
  if (!sound_.generatorVoice_->Idle() || (tram.IsPlaying() && !tram.IsLooping())) {
    silentSince_ = silentFrom_ = -1;
    return false;
  }
  if (silentSince_ < 0) silentSince_ = engine.Timeline();
  // A render under way as the sound stopped may still carry it: the silence
  // is counted from the render after that one.
  if (silentFrom_ < 0 && engine.Timeline() > silentSince_) silentFrom_ = engine.Timeline();
  return silentFrom_ >= 0 && engine.Timeline() - silentFrom_ >= std::max<int64_t>(heldFrames_, 1);
}

}  // namespace earsight
