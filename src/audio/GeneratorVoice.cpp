/*
 * Queues blocks in a ring and mixes them into the engine's sum. Push copies a block into a free
 * slot and publishes it through state_; MixInto claims the front block through StartFront, adds
 * its samples over as many calls as it takes, then advances tail_ and signals done_. The block
 * counts run on past kSlots, a slot being the count modulo kSlots. Open, Reset and Close rebuild
 * or empty the ring between Hold and Release.
 */
#include "GeneratorVoice.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace earsight {

GeneratorVoice::GeneratorVoice(AudioEngine& engine) : engine_(engine) { engine_.AddVoice(*this); }

GeneratorVoice::~GeneratorVoice() {
  engine_.RemoveVoice(*this);
  Close();
}

void GeneratorVoice::Hold() {
  held_.store(true);
  // Sequentially consistent on both sides: either the render sees the hold, or
  // this thread sees it mixing and waits for that pass to end.
  while (mixing_.load()) std::this_thread::yield();
}

bool GeneratorVoice::Open(int32_t blockBytes, DoneEvent& done) {
  // A bad size is refused before Close, so a voice already open plays on.
  if (blockBytes <= 0 || blockBytes % kBytesPerFrame != 0) return false;
  Close();
  if (!engine_.EnsureRunning()) return false;
  Hold();
  storage_ = std::make_unique<std::byte[]>(static_cast<size_t>(blockBytes) * kSlots);
  slots_ = std::make_unique<Slot[]>(kSlots);
  blockBytes_ = blockBytes;
  blockFrames_ = blockBytes / kBytesPerFrame;
  state_.store(0);
  tail_.store(0);
  frontOffset_ = 0;
  // Far enough back that the first pulse starts at once, and halved so that subtracting the
  // timeline in MixInto does not overflow.
  lastPulseStart_ = INT64_MIN / 2;
  streaming_.store(false);
  done_ = &done;
  open_.store(true);
  Release();
  // The event is set before any block has played, so a signal does not always mean a finished
  // block.
  done.Set();
  return true;
}

bool GeneratorVoice::Push(const void* block, Kind kind) {
  if (!open_.load(std::memory_order_acquire)) return false;
  uint64_t state = state_.load(std::memory_order_acquire);
  const uint32_t head = Head(state);
  // A slot is free once the render has released the block it held.
  if (head - tail_.load(std::memory_order_acquire) >= kSlots) return false;
  // The bytes and the kind are in place before the exchange below raises head, which is what lets
  // the render read them.
  std::memcpy(Data(head), block, static_cast<size_t>(blockBytes_));
  slots_[head % kSlots].kind.store(kind, std::memory_order_relaxed);
  // Only the render changes the word meanwhile, by starting a block.
  while (!state_.compare_exchange_weak(state, Pack(head + 1, Started(state)), std::memory_order_acq_rel)) {
  }
  return true;
}

bool GeneratorVoice::Write(const void* block) {
  // Set before the push, so the engine already limits itself to the queued data when the block
  // appears.
  streaming_.store(true);
  return Push(block, Kind::Stream);
}

bool GeneratorVoice::WritePulse(const void* block) {
  streaming_.store(false);
  return Push(block, Kind::Pulse);
}

void GeneratorVoice::FinishStream() { streaming_.store(false); }

void GeneratorVoice::DropWaitingPulses() {
  if (!open_.load()) return;
  // The newest blocks go while they are pulses the render has not started; a
  // sounding pulse and a stream's blocks play on.
  uint64_t state = state_.load(std::memory_order_acquire);
  uint32_t head = 0;
  do {
    head = Head(state);
    while (head != Started(state) && slots_[(head - 1) % kSlots].kind.load(std::memory_order_relaxed) == Kind::Pulse)
      --head;
  } while (!state_.compare_exchange_weak(state, Pack(head, Started(state)), std::memory_order_acq_rel));
  // After the exchange, state still holds the word it replaced. With block 4 a stream's and 5 and
  // 6 waiting pulses, head falls from 7 to 5 and 2 are signalled.
  if (const uint32_t dropped = Head(state) - head; dropped > 0) done_->Set(dropped);
}

void GeneratorVoice::Reset() {
  if (!open_.load()) return;
  Hold();
  const uint32_t head = Head(state_.load());
  // Counted from tail_, so a block cut off while sounding is signalled too; the render will not
  // finish it.
  const uint32_t dropped = head - tail_.load();
  state_.store(Pack(head, head));
  tail_.store(head);
  frontOffset_ = 0;
  streaming_.store(false);
  Release();
  if (dropped > 0) done_->Set(dropped);
}

void GeneratorVoice::Close() {
  if (!open_.exchange(false)) return;
  Hold();
  storage_.reset();
  slots_.reset();
  blockBytes_ = 0;
  blockFrames_ = 0;
  state_.store(0);
  tail_.store(0);
  frontOffset_ = 0;
  streaming_.store(false);
  Release();
  DoneEvent* done = done_;
  done_ = nullptr;
  done->Set();
}

uint32_t GeneratorVoice::Queued() const {
  return Head(state_.load(std::memory_order_acquire)) - tail_.load(std::memory_order_acquire);
}

bool GeneratorVoice::Idle() const { return !open_.load() || Queued() == 0; }

bool GeneratorVoice::PulsesPending() const {
  if (!open_.load()) return false;
  const uint32_t head = Head(state_.load(std::memory_order_acquire));
  for (uint32_t block = tail_.load(std::memory_order_acquire); block != head; ++block)
    if (slots_[block % kSlots].kind.load(std::memory_order_relaxed) == Kind::Pulse) return true;
  return false;
}

int64_t GeneratorVoice::FramesReady() const {
  if (!streaming_.load() || !open_.load()) return kUnbounded;
  if (held_.load()) return 0;
  // Three queued blocks of 512 frames, with 100 frames already mixed, give 1436.
  return static_cast<int64_t>(Queued()) * blockFrames_ - frontOffset_;
}

// False means either that a pulse is not yet due or that the queue was emptied meanwhile; MixInto
// tells them apart by comparing head with tail.
bool GeneratorVoice::StartFront(int64_t now) {
  const uint32_t tail = tail_.load(std::memory_order_relaxed);
  uint64_t state = state_.load(std::memory_order_acquire);
  while (Head(state) != tail) {
    const bool pulse = slots_[tail % kSlots].kind.load(std::memory_order_relaxed) == Kind::Pulse;
    if (pulse && now < lastPulseStart_ + kPulseSpacingFrames) return false;
    // Fails when the producer has just dropped or added blocks: look again.
    if (state_.compare_exchange_weak(state, Pack(Head(state), tail + 1), std::memory_order_acq_rel)) {
      if (pulse) lastPulseStart_ = now;
      return true;
    }
  }
  return false;
}

void GeneratorVoice::MixInto(int32_t* mix, int frames, int64_t at) {
  mixing_.store(true);
  if (open_.load() && !held_.load()) {
    int done = 0;
    while (done < frames) {
      const uint32_t tail = tail_.load(std::memory_order_relaxed);
      if (frontOffset_ == 0 && Started(state_.load(std::memory_order_acquire)) == tail) {
        if (Head(state_.load(std::memory_order_acquire)) == tail) break;  // nothing queued
        if (!StartFront(at + done)) {
          // A pulse waits for the rhythm: silence until it is due, then look again.
          if (Head(state_.load(std::memory_order_acquire)) == tail) break;
          // A last start at 10000 and a position of 10600 give 282 silent frames. The lower bound
          // of 1 keeps the loop moving when the queue is refilled just after StartFront found it
          // empty.
          const int64_t wait = lastPulseStart_ + kPulseSpacingFrames - (at + done);
          done += static_cast<int>(std::clamp<int64_t>(wait, 1, frames - done));
          continue;
        }
      }
      const int n = std::min(frames - done, blockFrames_ - frontOffset_);
      const int16_t* from = reinterpret_cast<const int16_t*>(Data(tail)) + 2 * static_cast<size_t>(frontOffset_);
      int32_t* to = mix + 2 * static_cast<size_t>(done);
      for (int j = 0; j < 2 * n; ++j) to[j] += from[j];
      done += n;
      frontOffset_ += n;
      if (frontOffset_ == blockFrames_) {
        frontOffset_ = 0;
        // Released only after the last sample is read, since the producer may then overwrite the
        // slot; signalled afterwards, so a thread it wakes finds the slot free.
        tail_.store(tail + 1, std::memory_order_release);
        done_->Set();
      }
    }
  }
  mixing_.store(false);
}

}  // namespace earsight
