#pragma once

#include <QThread>
#include <atomic>

#include "BlockQueue.h"
#include "platform/WaveOutDevice.h"
#include "platform/WaveVolume.h"

namespace earsight {

// The wave-out device over Qt Multimedia: a QAudioSink on the default output
// device, fed from a thread of its own, so a busy user-interface thread never
// starves the sound. Blocks wait in a preallocated queue; the audio thread hands
// them to the sound server as it makes room, scaled by the stereo volume word,
// and keeps the stream going with silence when nothing is queued (an emptied
// stream would wait for a whole buffer before playing a short pulse).
//
// A block counts as completed once the audio thread has handed all of it to the
// sound server, which then holds at most one server buffer (Timing::bufferMs)
// ahead of what is heard.
class QtWaveOutDevice : public WaveOutDevice {
 public:
  struct Timing {
    int bufferMs;        // the sound server's buffer for this stream
    int feedIntervalMs;  // how often the audio thread tops it up
  };
  static constexpr Timing kDefaultTiming{80, 4};

  explicit QtWaveOutDevice(const WaveVolume* volume = nullptr, Timing timing = kDefaultTiming);
  ~QtWaveOutDevice() override;
  QtWaveOutDevice(const QtWaveOutDevice&) = delete;
  QtWaveOutDevice& operator=(const QtWaveOutDevice&) = delete;

  bool Exists() override;
  bool Open(int32_t blockBytes, DoneEvent& done) override;
  bool Write(const void* block) override;
  void Reset() override;
  void Close() override;

  class Engine;

 private:
  QThread thread_;
  Engine* engine_ = nullptr;  // lives on thread_
  BlockQueue queue_;
  std::atomic<bool> open_{false};
};

}  // namespace earsight
