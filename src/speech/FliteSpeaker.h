#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "FliteSynthesizer.h"
#include "Speaker.h"
#include "audio/AudioEngine.h"
#include "audio/SpeechVoice.h"

namespace earsight {

// Speech through the program's own sound output: texts are made into speech
// on a thread of their own and played by the engine in turn, after the cues'
// volume, so they reach wherever the cues go (the sound server or a WAV file)
// and end when the program ends, without a second audio stream to tear down.
//
// Threads: every call on the controlling thread.
class FliteSpeaker : public Speaker {
 public:
  explicit FliteSpeaker(AudioEngine& engine);
  ~FliteSpeaker() override;
  FliteSpeaker(const FliteSpeaker&) = delete;
  FliteSpeaker& operator=(const FliteSpeaker&) = delete;

  void Say(const QString& text) override;
  void Pause() override { voice_.SetHeld(true); }
  void Resume() override { voice_.SetHeld(false); }
  void SetRate(double rate) override { rate_.store(rate); }
  void SetVolume(double volume) override { voice_.SetLevel(volume); }
  bool HasVoice() const override { return synthesizer_ != nullptr; }
  bool Busy() const override { return unplayed_.load() > 0 || voice_.Played() < voice_.Queued(); }
  void Cut() override;
  bool Sounding() const override { return voice_.Sounding(); }

 private:
  void Synthesize();  // the synthesis thread

  AudioEngine& engine_;
  FliteSynthesizer* const synthesizer_;
  SpeechVoice voice_;
  std::atomic<double> rate_{0};
  // Texts taken by Say and not yet queued to the voice nor cut.
  std::atomic<int> unplayed_{0};
  uint64_t cuts_ = 0;  // a text made before the latest cut is dropped
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<QString> texts_;  // waiting to be made into speech
  bool ending_ = false;
  std::thread synthesis_;
};

}  // namespace earsight
