/*
 * Passes sound blocks between two threads through a ring whose head and tail counters run on
 * freely and are reduced to a slot only on access. Push copies the block before its release store
 * of head, so a consumer that sees the new head also sees the data; Pop hands the slot back
 * through tail likewise.
 */
#include "BlockQueue.h"

#include <cstring>

namespace earsight {

void BlockQueue::Allocate(int32_t blockBytes) {
  storage_ = std::make_unique<std::byte[]>(static_cast<size_t>(blockBytes) * kSlots);
  blockBytes_ = blockBytes;
  head_.store(0, std::memory_order_relaxed);
  tail_.store(0, std::memory_order_relaxed);
}

void BlockQueue::Release() {
  storage_.reset();
  blockBytes_ = 0;
  head_.store(0, std::memory_order_relaxed);
  tail_.store(0, std::memory_order_relaxed);
}

bool BlockQueue::Push(const void* block) {
  if (!storage_) return false;
  const uint32_t head = head_.load(std::memory_order_relaxed);
  // Unsigned subtraction survives wraparound: head 2 and tail 4294967290 give 8, so the queue is
  // full.
  if (head - tail_.load(std::memory_order_acquire) >= kSlots) return false;
  std::memcpy(Slot(head), block, static_cast<size_t>(blockBytes_));
  head_.store(head + 1, std::memory_order_release);
  return true;
}

const std::byte* BlockQueue::Front() const {
  const uint32_t tail = tail_.load(std::memory_order_relaxed);
  if (head_.load(std::memory_order_acquire) == tail) return nullptr;
  return Slot(tail);
}

// Does not check for an empty queue: call it only after Front returned a block, or tail overtakes
// head.
void BlockQueue::Pop() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

uint32_t BlockQueue::DropAll() {
  const uint32_t head = head_.load(std::memory_order_acquire);
  const uint32_t dropped = head - tail_.load(std::memory_order_relaxed);
  tail_.store(head, std::memory_order_release);
  return dropped;
}

uint32_t BlockQueue::Size() const {
  return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
}

void ApplyVolume(int16_t* out, const int16_t* in, size_t words, uint32_t volumeWord) {
  const int32_t levels[2] = {static_cast<int32_t>(volumeWord & 0xFFFFu), static_cast<int32_t>(volumeWord >> 16)};
  if (levels[0] == 0xFFFF && levels[1] == 0xFFFF) {
    if (out != in) std::memcpy(out, in, words * sizeof(int16_t));
    return;
  }
  // 32767 × 65535 still fits in 32 bits.
  for (size_t j = 0; j < words; ++j) out[j] = static_cast<int16_t>(in[j] * levels[j % 2] / 0xFFFF);
}

}  // namespace earsight
