#include "MixingRecorder.h"

#include <sndfile.h>

#include <algorithm>

#include "RealtimePriority.h"

namespace earsight {

namespace {

constexpr int32_t kRate = WaveOutDevice::kSampleRate;

// Waits out the clock's current pass through a section guarded by `busy`, after
// the caller has withdrawn what the section uses. Both sides use sequentially
// consistent order: either the clock sees the withdrawal, or the caller sees it busy.
void WaitWhileBusy(const std::atomic<bool>& busy) {
  while (busy.load()) std::this_thread::yield();
}

}  // namespace

MixingRecorder::MixingRecorder(QString path) : path_(std::move(path)) {}

MixingRecorder::~MixingRecorder() {
  End();
  CloseGenerator();
}

bool MixingRecorder::Begin() {
  if (running_.load()) return true;
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = WaveOutDevice::kChannels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path_.toLocal8Bit().constData(), SFM_WRITE, &info);
  if (file == nullptr) {
    error_ = QStringLiteral("cannot write '%1': %2").arg(path_, QString::fromLocal8Bit(sf_strerror(nullptr)));
    return false;
  }
  error_.clear();
  file_ = file;
  writeFailed_.store(false);
  framesWritten_.store(0);
  const size_t words = 2 * static_cast<size_t>(kPeriodFrames);
  tramFrames_ = std::make_unique<int16_t[]>(words);
  generatorFrames_ = std::make_unique<int16_t[]>(words);
  mixFrames_ = std::make_unique<int16_t[]>(words);
  stop_.store(false);
  startTime_ = std::chrono::steady_clock::now();
  running_.store(true);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void MixingRecorder::End() {
  if (!running_.load()) return;
  stop_.store(true);
  thread_.join();
  running_.store(false);
  if (sf_close(static_cast<SNDFILE*>(file_)) != 0) writeFailed_.store(true);
  file_ = nullptr;
}

QString MixingRecorder::Error() const {
  if (!error_.isEmpty()) return error_;
  if (writeFailed_.load()) return QStringLiteral("cannot write '%1'").arg(path_);
  return {};
}

bool MixingRecorder::GeneratorIdle() const { return !generatorOpen_.load() || queue_.Size() == 0; }

// The tram sound's output.

bool MixingRecorder::TramPort::Start(PcmSource& source) {
  PcmSource* none = nullptr;
  owner_.tramSource_.compare_exchange_strong(none, &source);
  return true;
}

void MixingRecorder::TramPort::Stop() {
  owner_.tramSource_.store(nullptr);
  WaitWhileBusy(owner_.tramBusy_);
}

// The generator's device.

bool MixingRecorder::OpenGenerator(int32_t blockBytes, DoneEvent& done) {
  if (blockBytes <= 0 || blockBytes % WaveOutDevice::kBytesPerFrame != 0) return false;
  CloseGenerator();
  queue_.Allocate(blockBytes);
  blockFrames_ = blockBytes / WaveOutDevice::kBytesPerFrame;
  frontOffset_ = 0;
  done_ = &done;
  resetsServed_.store(resetRequests_.load());
  generatorOpen_.store(true);
  done.Set();
  return true;
}

bool MixingRecorder::WriteGenerator(const void* block) {
  return generatorOpen_.load(std::memory_order_acquire) && queue_.Push(block);
}

// Clock thread, or the controlling thread while the clock stands still.
void MixingRecorder::DropQueued() {
  if (const uint32_t dropped = queue_.DropAll(); dropped > 0) done_->Set(dropped);
  frontOffset_ = 0;
}

void MixingRecorder::ResetGenerator() {
  if (!generatorOpen_.load()) return;
  if (!running_.load()) {
    DropQueued();
    return;
  }
  // The clock consumes the queue; it serves the request at its next period.
  const uint32_t request = resetRequests_.fetch_add(1) + 1;
  for (uint32_t served = resetsServed_.load(); served != request; served = resetsServed_.load())
    resetsServed_.wait(served);
}

void MixingRecorder::CloseGenerator() {
  if (!generatorOpen_.exchange(false)) return;
  WaitWhileBusy(generatorBusy_);
  queue_.Release();
  blockFrames_ = 0;
  frontOffset_ = 0;
  DoneEvent* done = done_;
  done_ = nullptr;
  done->Set();
}

// The clock.

void MixingRecorder::Run() {
  RaiseToRealtimePriority();
  const auto start = startTime_;
  int64_t periods = 0;
  while (!stop_.load()) {
    MixPeriod();
    ++periods;
    // Absolute deadlines: a late period is caught up, and the pace never drifts.
    const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(periods * kPeriodFrames) / kRate));
    std::this_thread::sleep_until(due);
  }
  // Whatever was asked to be dropped meanwhile is dropped, so no Reset waits forever.
  generatorBusy_.store(true);
  if (generatorOpen_.load() && resetRequests_.load() != resetsServed_.load()) {
    DropQueued();
    resetsServed_.store(resetRequests_.load());
    resetsServed_.notify_all();
  }
  generatorBusy_.store(false);
}

void MixingRecorder::MixPeriod() {
  const size_t words = 2 * static_cast<size_t>(kPeriodFrames);
  int16_t* tram = tramFrames_.get();
  tramBusy_.store(true);
  if (PcmSource* source = tramSource_.load()) {
    source->Render(tram, kPeriodFrames);
  } else {
    std::fill(tram, tram + words, int16_t{0});
  }
  tramBusy_.store(false);

  int16_t* generator = generatorFrames_.get();
  generatorBusy_.store(true);
  if (generatorOpen_.load()) {
    FillGenerator(generator);
  } else {
    std::fill(generator, generator + words, int16_t{0});
  }
  generatorBusy_.store(false);

  int16_t* mix = mixFrames_.get();
  for (size_t j = 0; j < words; ++j) mix[j] = static_cast<int16_t>(std::clamp(tram[j] + generator[j], -32768, 32767));
  if (sf_writef_short(static_cast<SNDFILE*>(file_), mix, kPeriodFrames) != kPeriodFrames) writeFailed_.store(true);
  framesWritten_.fetch_add(kPeriodFrames);
}

// Takes one period of the queued blocks, in order, a block after the one before
// without a gap, as a sound card plays them; a block is completed when its last
// frame has been taken.
void MixingRecorder::FillGenerator(int16_t* out) {
  if (const uint32_t request = resetRequests_.load(); request != resetsServed_.load()) {
    DropQueued();
    resetsServed_.store(request);
    resetsServed_.notify_all();
  }
  const WaveVolume* volume = volume_.load();
  const uint32_t word = volume != nullptr ? volume->Word() : 0xFFFFFFFFu;
  int frames = 0;
  while (frames < kPeriodFrames) {
    const std::byte* block = queue_.Front();
    if (block == nullptr) break;
    const int count = std::min(kPeriodFrames - frames, blockFrames_ - frontOffset_);
    ApplyVolume(out + 2 * frames, reinterpret_cast<const int16_t*>(block) + 2 * static_cast<size_t>(frontOffset_),
                2 * static_cast<size_t>(count), word);
    frames += count;
    frontOffset_ += count;
    if (frontOffset_ == blockFrames_) {
      frontOffset_ = 0;
      queue_.Pop();
      done_->Set();
    }
  }
  std::fill(out + 2 * frames, out + 2 * kPeriodFrames, int16_t{0});
}

}  // namespace earsight
