/*
 * Plays queued blocks into a WAV file from a worker thread. Write pushes a block and bumps a wake
 * counter; the worker scales the front block by the volume word, writes it, pops it and signals
 * the done event. Resets are served on the worker itself, so no block is dropped while it is being
 * written. The caller touches the file and the scratch buffer only before the worker starts or
 * after it is joined.
 */
#include "RecordingWaveOutDevice.h"

#include <sndfile.h>

#include <algorithm>

namespace earsight {

namespace {

constexpr auto kPauseSlice = std::chrono::milliseconds(2);

}  // namespace

RecordingWaveOutDevice::RecordingWaveOutDevice(QString path, Pace pace, const WaveVolume* volume)
    : path_(std::move(path)), pace_(pace), volume_(volume) {}

RecordingWaveOutDevice::~RecordingWaveOutDevice() { Close(); }

bool RecordingWaveOutDevice::Open(int32_t blockBytes, DoneEvent& done) {
  Close();
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = kChannels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path_.toLocal8Bit().constData(), SFM_WRITE, &info);
  if (file == nullptr) {
    openError_ = QStringLiteral("cannot write '%1': %2").arg(path_, QString::fromLocal8Bit(sf_strerror(nullptr)));
    return false;
  }
  openError_.clear();
  file_ = file;
  queue_.Allocate(blockBytes);
  scratch_ = std::make_unique<int16_t[]>(static_cast<size_t>(blockBytes) / sizeof(int16_t));
  done_ = &done;
  stop_.store(false);
  writeFailed_.store(false);
  // The request counter runs on across opens; levelling the two keeps the new worker from seeing
  // an old reset as pending.
  resetsServed_.store(resetRequests_.load());
  thread_ = std::thread([this] { Run(); });
  open_.store(true, std::memory_order_release);
  done.Set();
  return true;
}

bool RecordingWaveOutDevice::Write(const void* block) {
  if (!open_.load(std::memory_order_acquire)) return false;
  if (!queue_.Push(block)) return false;
  Wake();
  return true;
}

void RecordingWaveOutDevice::Reset() {
  if (!open_.load(std::memory_order_acquire)) return;
  const uint32_t request = resetRequests_.fetch_add(1) + 1;
  Wake();
  // Blocks until the worker has caught up with this request, so the queue has been emptied of
  // earlier blocks on return.
  for (uint32_t served = resetsServed_.load(); served != request; served = resetsServed_.load())
    resetsServed_.wait(served);
}

void RecordingWaveOutDevice::Close() {
  if (!open_.exchange(false, std::memory_order_acq_rel)) return;
  stop_.store(true);
  Wake();
  thread_.join();
  // Only after the join, as the worker writes through this handle until it ends. A failed close
  // also shows up in Error().
  if (sf_close(static_cast<SNDFILE*>(file_)) != 0) writeFailed_.store(true);
  file_ = nullptr;
  queue_.Release();
  scratch_.reset();
  done_->Set();
  done_ = nullptr;
}

QString RecordingWaveOutDevice::Error() const {
  if (!openError_.isEmpty()) return openError_;
  if (writeFailed_.load()) return QStringLiteral("cannot write '%1'").arg(path_);
  return {};
}

void RecordingWaveOutDevice::Wake() {
  wake_.fetch_add(1, std::memory_order_release);
  wake_.notify_one();
}

void RecordingWaveOutDevice::ServeReset() {
  const uint32_t request = resetRequests_.load();
  if (resetsServed_.load() == request) return;
  // One signal per dropped block, so a caller counting completions gets them all back.
  if (const uint32_t dropped = queue_.DropAll(); dropped > 0) done_->Set(dropped);
  resetsServed_.store(request);
  resetsServed_.notify_all();
}

// Sleeps in short slices so that a reset or a close is served promptly; false
// when one of them cut the pause short.
bool RecordingWaveOutDevice::PauseUntil(std::chrono::steady_clock::time_point until) {
  for (;;) {
    if (stop_.load() || resetRequests_.load() != resetsServed_.load()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, kPauseSlice));
  }
}

void RecordingWaveOutDevice::Run() {
  const int32_t blockBytes = queue_.BlockBytes();
  const auto blockTime = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(blockBytes / kBytesPerFrame) / kSampleRate));
  auto playedUntil = std::chrono::steady_clock::now();
  for (;;) {
    // Read before the stop, reset and queue checks: a Wake that comes after them changes the
    // counter, so the wait below returns at once instead of missing it.
    const uint32_t seen = wake_.load(std::memory_order_acquire);
    if (stop_.load()) break;
    ServeReset();
    const std::byte* block = queue_.Front();
    if (block == nullptr) {
      wake_.wait(seen, std::memory_order_acquire);
      continue;
    }
    if (pace_ == Pace::RealTime) {
      // A sound card starts a block when it arrives or when the one before ends.
      playedUntil = std::max(playedUntil, std::chrono::steady_clock::now()) + blockTime;
      // The block is still queued here: a reset drops it on the next pass, a stop leaves it
      // unwritten. Its unplayed time must not delay the next block, hence the fresh start time.
      // With 100 ms blocks, a reset 30 ms in would otherwise cost 70 ms.
      if (!PauseUntil(playedUntil)) {
        playedUntil = std::chrono::steady_clock::now();
        continue;
      }
    }
    const uint32_t word = volume_ != nullptr ? volume_->Word() : 0xFFFFFFFFu;
    ApplyVolume(scratch_.get(), reinterpret_cast<const int16_t*>(block), static_cast<size_t>(blockBytes) / 2, word);
    const sf_count_t frames = blockBytes / kBytesPerFrame;
    if (sf_writef_short(static_cast<SNDFILE*>(file_), scratch_.get(), frames) != frames) writeFailed_.store(true);
    queue_.Pop();
    done_->Set();
  }
  // Releases a Reset whose request arrived just as the loop stopped.
  ServeReset();
}

}  // namespace earsight
