/*
 * Initialises GStreamer inside a static's initialiser, so concurrent first callers wait for one
 * attempt, and its result, a failure included, answers each later call.
 */
#include "Gstreamer.h"

#include <gst/gst.h>

namespace earsight {

QString StartGstreamer() {
  static const QString problem = [] {
    GError* error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error)) return QString();
    const QString why = QStringLiteral("GStreamer cannot start: %1")
                            .arg(error != nullptr ? QString::fromUtf8(error->message) : QStringLiteral("unknown reason"));
    g_clear_error(&error);
    return why;
  }();
  return problem;
}

}  // namespace earsight
