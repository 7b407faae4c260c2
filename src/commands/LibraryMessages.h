#pragma once

#include "platform/LibraryOutput.h"  // LibraryOutputMuted, for the libraries that print themselves

namespace earsight {

// The environment variable that, set to 1, lets the libraries' own messages
// through to stderr again, for finding out why something failed.
inline constexpr char kDebugVariable[] = "EARSIGHT_DEBUG";

// Keeps the messages that Qt and its plug-ins log (image-reader warnings, the
// sound server's absence, missing runtime folders) off stderr, so that the
// commands' own one-line messages are all a user or a script sees there, and
// mutes the libraries that write to stderr themselves around their calls
// (LibraryOutputMuted). Fatal messages still go through. Does nothing when
// EARSIGHT_DEBUG=1. Call it before the application object is made: some of
// those messages come from its start.
void SilenceLibraryMessages();

}  // namespace earsight
