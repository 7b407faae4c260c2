#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>

namespace earsight::testing {

// A PulseAudio server of the test's own, as scripts/with-pulseaudio.sh starts
// one (a null sink "ci" as the default sink) but in a runtime folder of its own
// and as a child process, so that a test may freeze or kill it under a client,
// and start it again in the same folder.
class PrivateSoundServer {
 public:
  // runtimeDir: the folder its socket goes in (clients find it through
  // XDG_RUNTIME_DIR); empty for a temporary folder of its own.
  explicit PrivateSoundServer(const QString& runtimeDir = {});
  // Resumes the server if it was frozen, and ends it.
  ~PrivateSoundServer();
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  // Starts it (again, once a killed one has ended) and returns once it
  // answers; false, and why, if it does not.
  bool Start(QString* error);
  // `base` with the server's runtime folder: its clients reach this server only.
  QProcessEnvironment Environment(QProcessEnvironment base) const;
  // Sends the server a signal (SIGKILL, SIGSTOP, SIGCONT).
  void Signal(int signal);
  // Kills the server and returns once it has ended.
  void Kill();
  qint64 Pid() const { return server_.processId(); }
  // When it last began to answer (pactl info succeeded), by the steady clock.
  std::chrono::steady_clock::time_point AnsweredAt() const { return answeredAt_; }

 private:
  // Runs pactl at this server; whether it succeeded.
  bool Pactl(const QStringList& args);

  QTemporaryDir ownRuntime_;
  QString runtime_;
  QProcess server_;
  std::chrono::steady_clock::time_point answeredAt_{};
};

}  // namespace earsight::testing
