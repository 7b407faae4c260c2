#pragma once

#include <cstdint>

struct pa_context;
struct pa_mainloop_api;
struct pa_stream;

namespace earsight {

// The audio thread's link to the sound server through libpulse: one connection
// and at most one playback stream on it, both on the thread's own main loop.
// Nothing here waits for the server: each call starts an asynchronous request,
// and what became of it is read from the phases once the loop has dispatched,
// so a frozen server never holds the thread. Audio thread only.
class SoundServerConnection {
 public:
  enum class Phase { Down, Connecting, Ready, Failed };
  // Whether the connected server has a default sink to play on.
  enum class Output { Unknown, Absent, Present };
  enum class StreamPhase { None, Opening, Playing, Failed };

  explicit SoundServerConnection(pa_mainloop_api* loop);
  ~SoundServerConnection();
  SoundServerConnection(const SoundServerConnection&) = delete;
  SoundServerConnection& operator=(const SoundServerConnection&) = delete;

  // From Down: starts connecting (no server is spawned). A server that is not
  // there is a Failed phase, at once or after the loop has run.
  void Connect();
  // Drops the stream and the connection; the phase is Down again.
  void Disconnect();
  Phase phase() const { return phase_; }
  Output output() const { return output_; }
  // libpulse's code for the last thing that failed (pa_strerror tells it).
  int error() const { return error_; }

  // Opens a stream of the program's format on the default sink, asking the
  // server to hold bufferBytes for it; Playing once the server has made it.
  void OpenStream(int64_t bufferBytes);
  // Closes the stream; what the server still holds of it is not played.
  void CloseStream();
  StreamPhase streamPhase() const { return streamPhase_; }
  // The stream's buffer at the server, as granted, in frames.
  int64_t BufferFrames() const { return bufferFrames_; }

  // Feeding a playing stream. These neither allocate in this program nor wait.
  // Frames the server asks for now; negative when the stream is broken.
  int64_t WritableFrames() const;
  // Where up to `frames` frames may be placed (the server's own memory);
  // `frames` becomes what fits. Null when the stream is broken.
  int16_t* BeginWrite(int& frames);
  // Hands the first `frames` frames placed at BeginWrite's address over.
  bool Write(const int16_t* data, int frames);
  void CancelWrite();

 private:
  // Asks whether the default sink exists; the answer sets output_.
  void AskForOutput();

  pa_mainloop_api* loop_;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  Phase phase_ = Phase::Down;
  Output output_ = Output::Unknown;
  StreamPhase streamPhase_ = StreamPhase::None;
  int64_t bufferFrames_ = 0;
  int error_ = 0;
};

}  // namespace earsight
