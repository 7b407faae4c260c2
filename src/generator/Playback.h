#pragma once

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "GeneratorPanel.h"
#include "ServiceThread.h"
#include "platform/DoneEvent.h"
#include "platform/MessageSink.h"
#include "platform/WaveOutDevice.h"

namespace earsight {

// What the user's own press of Play/Stop (or closing the window) came to, for
// the program to say once. The cues' starts and stops are no news.
enum class PlayNews { None, Playing, Stopped, PulsePlayed };

// What the Play/Stop button offers: Play, or Stop while continuous playback
// runs. Held here; the caption only shows it.
enum class PlayState { Ready, Continuous };

// The tone generator's audio output: one open device with its buffers, pulse
// playback on the calling thread and continuous playback on a worker.
//
// Every method is called on the user-interface thread. While a worker runs it
// owns the clocks and the buffers; it shares only the generator parameters and
// its terminate mark, and its one window operation (resetting the caption when
// the mode selector reads "Pulse" as it ends) is posted to this thread, so this
// thread may wait for the worker without the worker ever waiting for it.
class Playback {
 public:
  Playback(GeneratorPanel& panel, WaveOutDevice& device, MessageSink& messages);
  // Stops and waits for a running worker, then releases the device.
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // The generator window's handlers: what the user does.
  void btnPlayClick();
  void btnStopClick();
  void FormClose();
  void FormDestroy();

  // Opens the device for the window's multiplier, or keeps the open one when its
  // block size still matches. A device in use by a running worker is kept until
  // playback ends (the next call reopens it).
  void OpenAudio();
  // Starts a pulse or continuous playback when the button offers Play, stops
  // continuous playback otherwise: the cues' own toggle, which makes no news.
  void TogglePlayback();
  // Synthesizes one block into stereo buffer 0 and queues it; false if the
  // device took none.
  bool PlayPulse();
  // Stops a running worker, then releases whatever is open; true if it stopped playback.
  bool CloseAudio();

  // State, read on the user-interface thread (the clocks only while no worker runs).
  bool IsOpen() const { return buffers_ != nullptr; }
  int32_t BlockBytes() const { return blockBytes_; }
  size_t BufferBytes() const { return bufferBytes_; }
  double LeftClock() const { return leftClock_; }
  double RightClock() const { return rightClock_; }
  bool ContinuousMode() const { return continuousMode_; }
  PlayState State() const { return state_; }
  bool HasWorker() const { return worker_ != nullptr; }
  bool WorkerFinished() const { return worker_ != nullptr && worker_->Finished(); }
  // Waits for the current worker's body to return (tools and tests).
  void WaitForWorker();
  // What the user's last action came to, once: None until another one.
  PlayNews TakeNews() { return std::exchange(news_, PlayNews::None); }

  static QString DeviceErrorText();

 private:
  int16_t* Stereo(int index) const;
  int16_t* LeftMono() const;
  int16_t* RightMono() const;
  void MakeBlock(int16_t* stereo, bool plot);
  int32_t MultiplierBlockBytes() const;
  PlayNews Toggle(ChangedBy by);
  // Sets the state and the caption that shows it.
  void Show(PlayState state, ChangedBy by);
  void CopyParameters();
  void StartWorker(int modeIndex);
  void Execute(TServiceThread& self, int modeIndex);
  void WorkerEnded(uint64_t id);
  // Marks the worker terminated, wakes it and waits for it; true if it was still
  // playing (not yet marked).
  bool StopWorker();
  void Release();

  GeneratorPanel& panel_;
  GeneratorParameters& parameters_;
  WaveOutDevice& device_;
  MessageSink& messages_;

  int32_t blockBytes_ = 0;
  size_t bufferBytes_ = 0;
  std::unique_ptr<std::byte[]> buffers_;
  std::unique_ptr<DoneEvent> done_;
  double leftClock_ = 0;
  double rightClock_ = 0;
  bool continuousMode_ = false;
  PlayState state_ = PlayState::Ready;
  PlayNews news_ = PlayNews::None;

  std::unique_ptr<TServiceThread> worker_;
  uint64_t workerSerial_ = 0;
  QObject uiContext_;  // receives the worker's posted window operation
};

}  // namespace earsight
