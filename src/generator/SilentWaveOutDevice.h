#pragma once

#include "platform/WaveOutDevice.h"

namespace earsight {

// A device that plays nothing: every block completes as it is written. For runs
// that must compute what would be played without making a sound.
class SilentWaveOutDevice : public WaveOutDevice {
 public:
  bool Exists() override { return true; }
  bool Open(int32_t blockBytes, DoneEvent& done) override {
    if (blockBytes <= 0 || blockBytes % kBytesPerFrame != 0) return false;
    done_ = &done;
    done_->Set();
    return true;
  }
  bool Write(const void*) override {
    if (done_ == nullptr) return false;
    done_->Set();
    return true;
  }
  void Reset() override {}
  void Close() override {
    if (done_ != nullptr) done_->Set();
    done_ = nullptr;
  }

 private:
  DoneEvent* done_ = nullptr;
};

}  // namespace earsight
