#include "StreamFeeder.h"

#include <algorithm>

#include "AudioEngine.h"
#include "SoundServerConnection.h"
#include "platform/AudioFormat.h"

namespace earsight {

namespace {

// Frames rendered per write at most: more than a server buffer, so a feed
// normally needs one.
constexpr int64_t kChunkFrames = 4096;

}  // namespace

void StreamFeeder::Begin(SoundServerConnection& stream, AudioEngine& engine, int64_t nowMs) {
  stream_ = &stream;
  engine_ = &engine;
  // What the server granted, which may differ from what was asked.
  serverFrames_ = std::max<int64_t>(stream.BufferFrames(), 1);
  targetFrames_ = std::min<int64_t>(FramesForMs(timing_.targetMs), serverFrames_);
  lowWaterFrames_ = std::min<int64_t>(FramesForMs(timing_.lowWaterMs), targetFrames_);
  stallMs_ = 2 * std::max<int64_t>(serverFrames_ * 1000 / kSampleRate, timing_.feedIntervalMs);
  beganMs_ = nowMs;
  lastDrainMs_ = nowMs - stallMs_ - 1;  // the first feed fills the server's buffer, which starts the stream
  lastRoom_ = 0;
  wrote_ = false;
  played_ = false;
  stuck_ = false;
}

StreamFeeder::Verdict StreamFeeder::Feed(int64_t nowMs) {
  const int64_t room = stream_->WritableFrames();
  if (room < 0) return Verdict::Broken;
  const bool drained = room > lastRoom_;  // the server has played some since the last feed
  lastRoom_ = room;
  if (drained) {
    lastDrainMs_ = nowMs;
    played_ = played_ || wrote_;
  }
  if (stuck_ && drained) {
    stuck_ = false;  // the server plays again
  } else if (!stuck_ && (played_ ? nowMs - lastDrainMs_ > timing_.stuckMs : nowMs - beganMs_ > timing_.wakeMs)) {
    stuck_ = true;
  }
  if (stuck_) return Verdict::Stuck;
  const int64_t buffered = serverFrames_ - room;
  // A stream that ran dry waits for a full buffer before it plays again.
  const bool stalled = nowMs - lastDrainMs_ > stallMs_;
  const int64_t wanted =
      stalled || engine_->StreamOpen() ? room : std::clamp<int64_t>(targetFrames_ - buffered, 0, room);
  const int64_t needed = stalled ? room : std::max<int64_t>(0, lowWaterFrames_ - buffered);
  return Write(wanted, needed) ? Verdict::Playing : Verdict::Broken;
}

// Renders straight into the server's memory for the stream: no copy, and no
// buffer of our own.
bool StreamFeeder::Write(int64_t wanted, int64_t needed) {
  while (wanted > 0) {
    int most = static_cast<int>(std::min(wanted, kChunkFrames));
    int16_t* data = stream_->BeginWrite(most);
    if (data == nullptr) return false;
    const int frames = most > 0 ? engine_->Render(data, most, static_cast<int>(std::min<int64_t>(needed, most))) : 0;
    if (frames <= 0) {
      stream_->CancelWrite();
      break;
    }
    if (!stream_->Write(data, frames)) return false;
    wrote_ = true;
    lastRoom_ -= frames;
    wanted -= frames;
    needed -= frames;
    if (frames < most) break;  // a voice waits for data
  }
  return true;
}

}  // namespace earsight
