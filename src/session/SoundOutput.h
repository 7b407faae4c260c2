#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "audio/AudioBackend.h"
#include "audio/AudioEngine.h"
#include "audio/GeneratorVoice.h"
#include "cue/TramPlayer.h"
#include "generator/GeneratorPanel.h"
#include "generator/GeneratorParameters.h"
#include "generator/Playback.h"
#include "platform/AudioFormat.h"
#include "platform/MessageLimiter.h"
#include "platform/MessageSink.h"
#include "platform/WaveOutDevice.h"
#include "platform/WaveVolume.h"

namespace earsight {

// The sound a session makes: the engine and its voices, the output volume,
// the tone generator's controls and playback, and the tram sound. It watches
// for the output breaking down and for a sweep's pulses to play out.
class SoundOutput : public QObject {
  Q_OBJECT

 public:
  // waveOut replaces the tone generator's voice (tests); null for the engine's.
  SoundOutput(AudioBackend& backend, MessageSink& messages, WaveOutDevice* waveOut, QObject* parent = nullptr);
  ~SoundOutput() override;
  // Stops playback, the voices and the back end for good; the destructor does it too.
  void ShutDown();

  WaveVolume& volume() { return volume_; }
  const WaveVolume& volume() const { return volume_; }
  // The tone generator's controls, as its window shows them.
  GeneratorPanel& generatorPanel() { return generatorPanel_; }
  const GeneratorParameters& generatorParameters() const { return generator_; }
  // The tram sound, as the main window's player bar shows it.
  TramPlayer& tram() { return *tram_; }
  const TramPlayer& tram() const { return *tram_; }
  // Where the program's own voices (speech, signals) join the cues.
  AudioEngine& mixer() { return *engine_; }

  // The generator's device: opened for its multiplier, and played or stopped
  // as the Play/Stop button would be, though no news is made of it.
  void OpenAudio() { playback_->OpenAudio(); }
  bool AudioOpen() const { return playback_->IsOpen(); }
  // A pulse or continuous playback; true when it left for the sound (the
  // device raised no message).
  bool TogglePlayback();
  PlayState GeneratorState() const { return playback_->State(); }
  bool GeneratorWorkerRunning() const { return playback_->HasWorker(); }
  // What the user's last press or close of the generator came to, once.
  PlayNews TakeGeneratorNews() { return playback_->TakeNews(); }
  // The generator's voice has nothing to play.
  bool GeneratorIdle() const { return generatorVoice_->Idle(); }
  // A new action: its first device message is shown again.
  void RearmMessages() { generatorMessages_.Rearm(); }

  // Drops the pulses that have not begun; pulsesPlayedOut follows once the
  // one playing has ended.
  void DropWaitingPulses() { waveOut_->DropWaitingPulses(); }
  void CutPulses();
  // Watches the queued pulses until they have played (pulsesPlayedOut).
  void WatchPulses();

  // The output's breakdown, or empty while it plays.
  QString Failure() const { return engine_->Failure(); }
  bool DeviceExists() { return engine_->DeviceExists(); }
  // Keeps the output running with nothing to play (a recording's silences).
  void EnsureRunning() { engine_->EnsureRunning(); }
  // How much sound has been rendered since the output started, in milliseconds:
  // where a step begins in a recording.
  int64_t RenderedMs() const { return engine_->Timeline() * 1000 / kSampleRate; }

  // How long, at most, what was started takes to end: a tram sound played
  // once, the generator's queued pulses. A looping tram sound has no end.
  int RemainingMs() const;
  // Tracks whether what was started has been heard: nothing is left to play
  // and the device has emptied what it held. Asked again and again while the
  // sound plays out; true also once the output stopped or broke down.
  class PlayOut {
   public:
    explicit PlayOut(SoundOutput& sound);
    bool Done();

   private:
    SoundOutput& sound_;
    int64_t heldFrames_ = 0;
    int64_t silentSince_ = -1;  // the timeline frame at which nothing was left to play
    int64_t silentFrom_ = -1;   // the first frame of a render that began after it
  };

 signals:
  // The output broke down while playing (the sound server went away or
  // froze): once per breakdown.
  void soundFailed(const QString& message);
  // It plays again after a breakdown that soundFailed told.
  void soundRecovered();
  // The generator could not play ("Ошибка аудиоустройства"): every time,
  // though the user is shown it once per action (generatorMessageShown).
  void generatorMessage(const QString& message);
  void generatorMessageShown(const QString& message);
  void pulsesPlayedOut();

 private:
  void WatchForBreakdown();

  WaveVolume volume_;
  GeneratorParameters generator_;
  GeneratorPanel generatorPanel_{generator_};
  std::unique_ptr<AudioEngine> engine_;
  std::unique_ptr<GeneratorVoice> generatorVoice_;
  WaveOutDevice* waveOut_ = nullptr;
  MessageLimiter generatorMessages_;
  int generatorMessagesSeen_ = 0;
  std::unique_ptr<Playback> playback_;
  std::unique_ptr<TramPlayer> tram_;
  QTimer pulsesWatch_;
  QTimer breakdownWatch_;
  bool failureTold_ = false;
  bool shutDown_ = false;
};

}  // namespace earsight
