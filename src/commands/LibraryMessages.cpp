/*
 * Installs a Qt message handler that drops everything but fatal messages, which go to the handler
 * that was there before.
 */
#include "LibraryMessages.h"

#include <QString>
#include <QtGlobal>

namespace earsight {

namespace {

QtMessageHandler passOn = nullptr;

void DropAllButFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // passOn stays null until qInstallMessageHandler has returned.
  if (type == QtFatalMsg && passOn != nullptr) passOn(type, context, message);
}

}  // namespace

void SilenceLibraryMessages() {
  if (qEnvironmentVariable(kDebugVariable) == QLatin1String("1")) return;
  passOn = qInstallMessageHandler(DropAllButFatal);
  MuteLibraryOutput(true);
}

}  // namespace earsight
