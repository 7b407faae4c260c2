/*
 * Keeps one libpulse connection and at most one playback stream, and turns libpulse's callbacks
 * into phases that the owner polls. Connect must reach Ready before OpenStream can succeed, and
 * the stream must reach Playing before frames are fed with WritableFrames, BeginWrite, then Write
 * or CancelWrite. Requests only start work: their outcome arrives in callbacks run by the main
 * loop, which receive this object as their user pointer. So teardown detaches the state callbacks
 * before it releases what they report on.
 */
#include "SoundServerConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>

#include "platform/AudioFormat.h"

namespace earsight {

SoundServerConnection::SoundServerConnection(pa_mainloop_api* loop) : loop_(loop) {}

SoundServerConnection::~SoundServerConnection() { Disconnect(); }

void SoundServerConnection::Connect() {
  // A Failed link does not reconnect by itself: Disconnect must first release the old context and
  // bring the phase back to Down.
  if (phase_ != Phase::Down) return;
  context_ = pa_context_new(loop_, "earsight");
  if (context_ == nullptr) {
    error_ = PA_ERR_INTERNAL;
    phase_ = Phase::Failed;
    return;
  }
  // Set before connecting: the state callback may already run inside the call.
  phase_ = Phase::Connecting;
  pa_context_set_state_callback(
      context_,
      [](pa_context* context, void* self) {
        auto& link = *static_cast<SoundServerConnection*>(self);
        switch (pa_context_get_state(context)) {
          case PA_CONTEXT_READY:
            link.phase_ = Phase::Ready;
            pa_context_set_subscribe_callback(
                context,
                [](pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
                  // A sink came or went, or the default changed.
                  static_cast<SoundServerConnection*>(self)->AskForOutput();
                },
                self);
            // A change of default sink arrives as a server event, hence both masks. Unreferencing
            // the operation only gives up our handle; the request still runs.
            if (pa_operation* operation = pa_context_subscribe(
                    context, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
                    nullptr, nullptr))
              pa_operation_unref(operation);
            // The subscription reports changes only, so the present state is asked for once here.
            // Until the answer comes, output_ stays Unknown.
            link.AskForOutput();
            break;
          case PA_CONTEXT_FAILED:
          case PA_CONTEXT_TERMINATED:
            link.error_ = pa_context_errno(context);
            link.phase_ = Phase::Failed;
            break;
          default:
            break;
        }
      },
      this);
  // No server of our own: on a board the sound server is the system's to start.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    error_ = pa_context_errno(context_);
    phase_ = Phase::Failed;
  }
}

void SoundServerConnection::Disconnect() {
  CloseStream();
  // CloseStream returns early when there is no stream, which would leave a Failed phase from an
  // earlier OpenStream standing.
  streamPhase_ = StreamPhase::None;
  if (context_ != nullptr) {
    // No callback may reach this object once the context is let go.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  // error_ is kept, so the cause of a failure can still be read after disconnecting.
  phase_ = Phase::Down;
  output_ = Output::Unknown;
}

void SoundServerConnection::AskForOutput() {
  if (context_ == nullptr || pa_context_get_state(context_) != PA_CONTEXT_READY) return;
  pa_operation* operation = pa_context_get_sink_info_by_name(
      context_, "@DEFAULT_SINK@",
      [](pa_context* context, const pa_sink_info* sink, int eol, void* self) {
        auto& link = *static_cast<SoundServerConnection*>(self);
        // An answer belonging to an earlier context must not overwrite what is known of the
        // current one. A successful query ends with a null sink and a positive eol, which changes
        // nothing.
        if (context != link.context_) return;
        if (sink != nullptr) link.output_ = Output::Present;
        else if (eol < 0) link.output_ = Output::Absent;  // no default sink: nothing to play on
      },
      this);
  if (operation != nullptr) pa_operation_unref(operation);
}

void SoundServerConnection::OpenStream(int64_t bufferBytes) {
  CloseStream();
  const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(kSampleRate), static_cast<uint8_t>(kChannels)};
  stream_ = context_ != nullptr ? pa_stream_new(context_, "sound cues", &format, nullptr) : nullptr;
  if (stream_ == nullptr) {
    error_ = context_ != nullptr ? pa_context_errno(context_) : PA_ERR_BADSTATE;
    streamPhase_ = StreamPhase::Failed;
    return;
  }
  streamPhase_ = StreamPhase::Opening;
  pa_stream_set_state_callback(
      stream_,
      [](pa_stream* stream, void* self) {
        auto& link = *static_cast<SoundServerConnection*>(self);
        switch (pa_stream_get_state(stream)) {
          case PA_STREAM_READY:
            // The granted size is stored before the phase becomes Playing, because
            // StreamFeeder::Begin computes its fill levels from it. At 4 bytes a frame, a tlength
            // of 16000 gives 4000 frames.
            if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream))
              link.bufferFrames_ = granted->tlength / kBytesPerFrame;
            link.streamPhase_ = StreamPhase::Playing;
            break;
          case PA_STREAM_FAILED:
          case PA_STREAM_TERMINATED:
            link.error_ = pa_context_errno(pa_stream_get_context(stream));
            link.streamPhase_ = StreamPhase::Failed;
            break;
          default:
            break;
        }
      },
      this);
  // The buffer's length is the whole latency, the device's included; the rest
  // as the server sees fit (it starts playing once the buffer is full).
  pa_buffer_attr wanted;
  wanted.maxlength = static_cast<uint32_t>(-1);
  wanted.tlength = static_cast<uint32_t>(bufferBytes);
  wanted.prebuf = static_cast<uint32_t>(-1);
  wanted.minreq = static_cast<uint32_t>(-1);
  wanted.fragsize = static_cast<uint32_t>(-1);
  if (pa_stream_connect_playback(stream_, nullptr, &wanted, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
    error_ = pa_context_errno(context_);
    // The error is read first, and Failed is set afterwards because CloseStream resets the phase
    // to None.
    CloseStream();
    streamPhase_ = StreamPhase::Failed;
  }
}

void SoundServerConnection::CloseStream() {
  if (stream_ == nullptr) return;
  // Detached first, so that the termination caused by our own disconnect is not recorded as a
  // failure.
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  const pa_stream_state_t state = pa_stream_get_state(stream_);
  if (state == PA_STREAM_CREATING || state == PA_STREAM_READY) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
  streamPhase_ = StreamPhase::None;
}

int64_t SoundServerConnection::WritableFrames() const {
  if (stream_ == nullptr) return -1;
  const size_t bytes = pa_stream_writable_size(stream_);
  // The error value is tested before dividing; divided, it would pass for an enormous amount of
  // room. StreamFeeder::Feed takes the negative result as a broken stream.
  return bytes == static_cast<size_t>(-1) ? -1 : static_cast<int64_t>(bytes / kBytesPerFrame);
}

int16_t* SoundServerConnection::BeginWrite(int& frames) {
  if (stream_ == nullptr) return nullptr;
  void* data = nullptr;
  size_t bytes = static_cast<size_t>(frames) * kBytesPerFrame;
  if (pa_stream_begin_write(stream_, &data, &bytes) < 0 || data == nullptr) return nullptr;
  // The server may offer less than was asked, and a partial frame is rounded away: at 4 bytes a
  // frame, 10002 bytes give 2500 frames.
  frames = static_cast<int>(bytes / kBytesPerFrame);
  return static_cast<int16_t*>(data);
}

bool SoundServerConnection::Write(const int16_t* data, int frames) {
  // Offset 0 with a relative seek appends right after the frames written before.
  return stream_ != nullptr &&
         pa_stream_write(stream_, data, static_cast<size_t>(frames) * kBytesPerFrame, nullptr, 0, PA_SEEK_RELATIVE) == 0;
}

void SoundServerConnection::CancelWrite() {
  // Gives back the memory from BeginWrite when nothing is written to it, as when the engine
  // renders no frames.
  if (stream_ != nullptr) pa_stream_cancel_write(stream_);
}

}  // namespace earsight
