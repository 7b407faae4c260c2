#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace earsight::testing {

// A PulseAudio server of the test's own, as scripts/with-pulseaudio.sh starts
// one (a null sink "ci" as the default sink) but in a runtime folder of its own
// and as a child process, so that a test may freeze or kill it under a client.
class PrivateSoundServer {
 public:
  PrivateSoundServer() = default;
  // Resumes the server if it was frozen, and ends it.
  ~PrivateSoundServer();
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  // Starts it and returns once it answers; false, and why, if it does not.
  bool Start(QString* error);
  // `base` with the server's runtime folder: its clients reach this server only.
  QProcessEnvironment Environment(QProcessEnvironment base) const;
  // Sends the server a signal (SIGKILL, SIGSTOP, SIGCONT).
  void Signal(int signal);
  qint64 Pid() const { return server_.processId(); }

 private:
  // Runs pactl at this server; whether it succeeded.
  bool Pactl(const QStringList& args);

  QTemporaryDir runtime_;
  QProcess server_;
};

}  // namespace earsight::testing
