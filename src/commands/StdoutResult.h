#pragma once

#include <QString>
#include <string_view>

namespace earsight {

// What a command prints on stdout is its result, so a write that does not get
// there (a full disk, /dev/full) must not pass for success. Used from the
// command's thread only.

// Writes text to stdout, remembering why the first failed write failed.
void PrintResult(std::string_view text);

// Flushes stdout. The reason (errno text) that a write to it failed, or an empty
// string when everything printed so far got out.
QString StdoutFailure();

// The exit status of a command that has printed its result: status when all of
// it reached stdout; otherwise 1, after "earsight COMMAND: cannot write the
// result: REASON" on stderr.
int ResultStatus(const char* command, int status);

}  // namespace earsight
