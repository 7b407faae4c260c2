#pragma once

#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "AcquisitionCycle.h"
#include "Announcer.h"
#include "FramePass.h"
#include "LatencyMeter.h"
#include "Mute.h"
#include "Shortcuts.h"
#include "Speaker.h"
#include "AcquisitionSteps.h"
#include "acquisition/FrameGrabber.h"
#include "acquisition/MainPanel.h"
#include "acquisition/Snapshots.h"
#include "acquisition/Unit1State.h"
#include "analysis/Reduction.h"
#include "audio/AudioBackend.h"
#include "audio/AudioEngine.h"
#include "audio/GeneratorVoice.h"
#include "cue/Balance.h"
#include "cue/BirdSweep.h"
#include "cue/CuePreparation.h"
#include "cue/ReductionState.h"
#include "cue/TramPlayer.h"
#include "generator/GeneratorPanel.h"
#include "generator/GeneratorParameters.h"
#include "generator/Playback.h"
#include "platform/EventGuard.h"
#include "platform/MessageLimiter.h"
#include "platform/MessageSink.h"
#include "platform/QtCaptureDriver.h"
#include "platform/QtIntervalTimer.h"
#include "platform/WaveOutDevice.h"
#include "platform/WaveVolume.h"

namespace earsight {

class Form1;
class Form2;

struct ProgramOptions {
  CaptureSource source;
  QString snapshotDir;  // empty: the default folder
  // Keep the output volume in the user's settings between runs.
  bool persistentVolume = true;
  // Where messages go; null for message boxes.
  MessageSink* messages = nullptr;
  // Replaces the capture driver (tests); null for the Qt driver.
  CaptureDriver* driver = nullptr;
  // Where the sound goes (tests, headless runs); null for the sound server.
  AudioBackend* audioBackend = nullptr;
  // Replaces the tone generator's voice (tests); null for the engine's.
  WaveOutDevice* waveOut = nullptr;
  // Spoken announcements (the windows); headless commands stay silent.
  bool speech = false;
  // Replaces the speech engine (tests); null for Qt's, made when speech is first on.
  Speaker* speaker = nullptr;
};

// The whole program: the state of its modules, its services and its two windows.
// A test makes a fresh one in one line; headless commands use it without showing it.
class Program : public AcquisitionSteps {
 public:
  explicit Program(const ProgramOptions& options);
  ~Program() override;

  // Start-up: the main window shown (which runs FormShow), the generator hidden.
  void Show();
  void FormShow();
  void Button3Click();
  // The main window's Start/Stop and Once buttons.
  void Button1Click();
  void Button2Click();

  // AcquisitionSteps
  void GrabFrame() override;
  void SaveSnapshot() override;
  void LoadPixels() override;
  void AnalyseFrame() override;
  void PrepareCue() override;
  void StopTramSound() override;

  // A keyboard shortcut: the same handler as the control it stands for.
  void Act(KeyAction action);
  // Driver 0 becomes the camera of this index (the camera menu, --camera).
  void ChooseCamera(int index);
  // The explain key's text: the last cue in words.
  QString ExplainLastCue() const;

  // Module state.
  std::unique_ptr<Unit1State> unit;
  ReductionState reduction;
  GeneratorParameters generator;
  MainPanel panel;
  GeneratorPanel generatorPanel{generator};
  WaveVolume volume;

  // Services.
  std::unique_ptr<MessageSink> ownMessages;
  MessageSink* messages = nullptr;
  EventGuard guard;
  SnapshotFolder folder;
  QtIntervalTimer Timer1{2000};
  Balance balance{volume, panel.ScrollBar1, panel.DDSpinEdit1};

  // Windows and what needs them.
  Form1* form1 = nullptr;
  Form2* form2 = nullptr;
  std::unique_ptr<CaptureDriver> ownDriver;
  CaptureDriver* driver = nullptr;
  std::unique_ptr<FrameGrabber> grabber;
  std::unique_ptr<Reduction> analysis;
  std::unique_ptr<FramePass> pass;  // analysis, windows, cues
  std::unique_ptr<AcquisitionCycle> cycle;
  // Sound: one engine mixing the tram sound and the tone generator.
  std::unique_ptr<AudioBackend> ownBackend;
  std::unique_ptr<AudioEngine> engine;
  std::unique_ptr<GeneratorVoice> generatorVoice;
  WaveOutDevice* waveOut = nullptr;
  std::unique_ptr<Playback> playback;        // the tone generator's output
  std::unique_ptr<TramPlayer> MediaPlayer1;  // the tram sound
  std::unique_ptr<CuePreparation> cue;
  std::unique_ptr<BirdSweep> birds;
  // The generator's plain messages, once per user action.
  std::unique_ptr<MessageLimiter> generatorMessages;

  // Ways to reach it all without seeing the screen.
  std::unique_ptr<Speaker> ownSpeaker;
  Announcer announcer{nullptr, false};
  Mute mute{volume};
  LatencyMeter latency;
  std::vector<BirdBand> lastBands;  // the last sweep, for the explain key
  QString cameraNews;               // shown in the status line

 private:
  static MessageSink* Messages(const ProgramOptions& options, std::unique_ptr<MessageSink>& own);
  void RefreshViews();
  void WireAccess(const ProgramOptions& options);
  void FillCameraMenu();
  void SpeechOn();
  void Guarded(const std::function<void()>& handler);
  // Lets the held speech go once the sweep's pulses have played.
  void ReleaseSpeechAfterPulses();
  QTimer speechHold;
};

}  // namespace earsight
