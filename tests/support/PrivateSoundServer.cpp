/*
 * Runs pulseaudio as a child process in a chosen runtime folder, and steers it with signals and
 * pactl. Start launches the server, asks it for an answer until one comes, and only then sets the
 * default sink. The server and the pactl calls get their environment from the same method, so they
 * meet at the same socket folder.
 */
#include "PrivateSoundServer.h"

#include <signal.h>

#include "EventLoop.h"

namespace earsight::testing {

// Reads ownRuntime_ while initialising runtime_, so ownRuntime_ must stay declared before it in
// the class.
PrivateSoundServer::PrivateSoundServer(const QString& runtimeDir)
    : runtime_(runtimeDir.isEmpty() ? ownRuntime_.path() : runtimeDir) {}

PrivateSoundServer::~PrivateSoundServer() {
  if (server_.state() == QProcess::NotRunning) return;
  Signal(SIGCONT);
  Kill();
}

QProcessEnvironment PrivateSoundServer::Environment(QProcessEnvironment base) const {
  base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
  // PULSE_SERVER would take precedence over the socket in the runtime folder and lead clients to
  // another server.
  base.remove(QStringLiteral("PULSE_SERVER"));
  return base;
}

void PrivateSoundServer::Kill() {
  if (server_.state() == QProcess::NotRunning) return;
  server_.kill();
  server_.waitForFinished(10000);
}

bool PrivateSoundServer::Start(QString* error) {
  if (server_.state() != QProcess::NotRunning) server_.waitForFinished(10000);  // a killed one, not yet reaped
  server_.setProcessEnvironment(Environment(QProcessEnvironment::systemEnvironment()));
  server_.setStandardOutputFile(QProcess::nullDevice());
  server_.start(QStringLiteral("pulseaudio"),
                {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                 QStringLiteral("--load=module-native-protocol-unix"),
                 QStringLiteral("--load=module-null-sink sink_name=ci rate=44100 channels=2")});
  if (!server_.waitForStarted(10000)) {
    *error = QStringLiteral("pulseaudio did not start: ") + server_.errorString();
    return false;
  }
  // A server that has ended also stops the wait, so the state is tested again below to tell an
  // early exit from an answer.
  const auto answers = [this] { return server_.state() != QProcess::Running || Pactl({QStringLiteral("info")}); };
  if (!SpinUntil(answers, 30000) || server_.state() != QProcess::Running) {
    *error = QStringLiteral("the private PulseAudio server did not answer: ") +
             QString::fromLocal8Bit(server_.readAllStandardError());
    return false;
  }
  answeredAt_ = std::chrono::steady_clock::now();
  if (!Pactl({QStringLiteral("set-default-sink"), QStringLiteral("ci")})) {
    *error = QStringLiteral("the private PulseAudio server has no sink \"ci\"");
    return false;
  }
  return true;
}

bool PrivateSoundServer::Pactl(const QStringList& args) {
  QProcess pactl;
  pactl.setProcessEnvironment(Environment(QProcessEnvironment::systemEnvironment()));
  pactl.setStandardOutputFile(QProcess::nullDevice());
  pactl.start(QStringLiteral("pactl"), args);
  // A frozen server leaves pactl hanging, which counts as a failure after 5 seconds.
  return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

void PrivateSoundServer::Signal(int signal) {
  // Without a running process the id is 0, and kill would then signal the test's whole process
  // group.
  if (server_.state() == QProcess::Running) ::kill(static_cast<pid_t>(server_.processId()), signal);
}

}  // namespace earsight::testing
