#pragma once

#include <QThread>
#include <atomic>

#include "PcmOutput.h"

namespace earsight {

// A PcmOutput over a QAudioSink on the default output device, running on an
// audio thread of its own, with a short buffer so that what the source changes
// (a new balance) is heard within a few tens of milliseconds.
class QtPcmOutput : public PcmOutput {
 public:
  explicit QtPcmOutput(int bufferMs = 30);
  ~QtPcmOutput() override;

  bool Start(PcmSource& source) override;
  bool Running() const override { return running_; }
  void Stop() override;

  class Engine;

 private:
  int bufferMs_;
  QThread thread_;
  Engine* engine_ = nullptr;
  std::atomic<bool> running_{false};
};

}  // namespace earsight
