#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace earsight {

// The queue between a producer of sound blocks and the device thread that plays
// them: a ring of fixed-size slots allocated once when the device opens. One
// producer and one consumer at a time, lock-free; a push copies the block.
class BlockQueue {
 public:
  // Room for this many blocks: a whole bird sweep of pulses queued at once, or
  // about 1.5 s of backlog at the default block size.
  static constexpr uint32_t kSlots = 8;

  // Controlling thread, while neither side runs.
  void Allocate(int32_t blockBytes);
  void Release();
  int32_t BlockBytes() const { return blockBytes_; }

  // Producer. False when the queue is full or not allocated.
  bool Push(const void* block);

  // Consumer: the oldest block or null; Pop releases it.
  const std::byte* Front() const;
  void Pop();
  // Drops every queued block; returns how many.
  uint32_t DropAll();

  uint32_t Size() const;

 private:
  std::byte* Slot(uint32_t index) const {
    return storage_.get() + static_cast<size_t>(index % kSlots) * static_cast<size_t>(blockBytes_);
  }

  std::unique_ptr<std::byte[]> storage_;
  int32_t blockBytes_ = 0;
  std::atomic<uint32_t> head_{0};  // written by the producer: blocks pushed
  std::atomic<uint32_t> tail_{0};  // written by the consumer: blocks released
};

// Scales interleaved stereo samples by the levels of a stereo volume word (left
// level in bits 0..15, right in 16..31; 0xFFFF leaves a channel unchanged).
void ApplyVolume(int16_t* out, const int16_t* in, size_t words, uint32_t volumeWord);

}  // namespace earsight
