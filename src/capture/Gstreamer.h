#pragma once

#include <QString>

namespace earsight {

// Initialises GStreamer, once for the process. Empty when it is ready, else why not.
QString StartGstreamer();

}  // namespace earsight
