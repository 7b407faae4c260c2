#pragma once

#include <QString>

#include "platform/CaptureDriver.h"

namespace earsight {

// What the program's voice says for a message a listener would otherwise hear
// as it stands: an English sentence of the program's own, short enough to
// take in on a street. The message itself, with the file's whole path, the
// library's reason or the Russian caption, stays where it is read (the error
// box, the status line, the JSON line, stderr).

// An error a handler raised, a generator's device message or a sound failure.
QString SpokenError(const QString& message);
// A lost source: a camera's, or another source's, and what ended it.
QString SpokenSourceLoss(bool camera, SourceLossCause cause);

}  // namespace earsight
