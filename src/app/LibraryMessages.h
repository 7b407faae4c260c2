#pragma once

namespace earsight {

// The environment variable that, set to 1, lets the libraries' own messages
// through to stderr again, for finding out why something failed.
inline constexpr char kDebugVariable[] = "EARSIGHT_DEBUG";

// Keeps the messages that Qt and its plug-ins log (image-reader warnings, the
// sound server's absence, missing runtime folders) off stderr, so that the
// commands' own one-line messages are all a user or a script sees there. Fatal
// messages still go through. Does nothing when EARSIGHT_DEBUG=1. Call it before
// the application object is made: some of those messages come from its start.
void SilenceLibraryMessages();

// Some libraries write to stderr themselves (libpng prints its errors before
// Qt hears of them). While this lives, and the libraries' messages are
// silenced, stderr leads nowhere. Hold it around such a call only, on a thread
// where nothing of ours prints meanwhile.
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
