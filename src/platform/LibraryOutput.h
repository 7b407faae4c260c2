#pragma once

namespace earsight {

// Some libraries write to stderr themselves, not through Qt: libpng prints its
// errors before Qt hears of them, and libsndfile's MP3 decoder (mpg123) its
// notes on a damaged stream. When the program keeps the libraries' messages
// off stderr (see app/LibraryMessages.h), LibraryOutputMuted holds them back
// around such calls; until then, and with EARSIGHT_DEBUG=1, it does nothing.
void MuteLibraryOutput(bool mute);

// While this lives, stderr leads nowhere for the libraries this thread calls.
// The program's own messages, which go through stdio's stderr on any thread,
// are not lost meanwhile: this holds stderr's stdio lock, so such a message
// from another thread waits until stderr leads back to where it did (the lock
// is recursive, so this thread's library calls write through it into nothing).
// Hold it around a library call only, never while waiting for another thread.
class LibraryOutputMuted {
 public:
  LibraryOutputMuted();
  ~LibraryOutputMuted();
  LibraryOutputMuted(const LibraryOutputMuted&) = delete;
  LibraryOutputMuted& operator=(const LibraryOutputMuted&) = delete;

 private:
  int savedStderr_ = -1;
};

}  // namespace earsight
