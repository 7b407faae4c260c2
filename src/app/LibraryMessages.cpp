/*
 * Keeps library output off stderr in two ways: a Qt message handler that drops what is not fatal,
 * and a scope object that points the stderr descriptor at /dev/null. The silenced flag links them,
 * so muting has no effect until SilenceLibraryMessages has installed the handler.
 */
#include "LibraryMessages.h"

#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace earsight {

namespace {

QtMessageHandler passOn = nullptr;
bool silenced = false;

void DropAllButFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && passOn != nullptr) passOn(type, context, message);
}

}  // namespace

void SilenceLibraryMessages() {
  if (qEnvironmentVariable(kDebugVariable) == QLatin1String("1")) return;
  passOn = qInstallMessageHandler(DropAllButFatal);
  silenced = true;
}

LibraryOutputMuted::LibraryOutputMuted() {
  if (!silenced) return;
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0) return;
  std::fflush(stderr);
  savedStderr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  // Redirected only if the old descriptor could be saved; otherwise savedStderr_ stays negative
  // and the destructor has nothing to restore.
  if (savedStderr_ >= 0) ::dup2(nowhere, STDERR_FILENO);
  ::close(nowhere);
}

LibraryOutputMuted::~LibraryOutputMuted() {
  if (savedStderr_ < 0) return;
  // Flushed before the switch back, so that leftover library text still goes to /dev/null.
  std::fflush(stderr);
  ::dup2(savedStderr_, STDERR_FILENO);
  ::close(savedStderr_);
}

}  // namespace earsight
