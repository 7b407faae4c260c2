// 'earsight run' playing to a sound server of the test's own that is killed or
// frozen under it: the failure is the error of an event, the run ends, exit 1.
#include <gtest/gtest.h>

#include <signal.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "support/PrivateSoundServer.h"

namespace earsight {
namespace {

struct ServerFault {
  const char* name;
  int signal;
  const char* after;  // the event line after which the server is signalled
  const char* error;  // the event's error and the one line on stderr
};

// Right after Start the stream may not have played yet; after a tick it has.
const ServerFault kFaults[] = {
    {"Killed", SIGKILL, "start", "Sound output failed: the sound server closed the stream"},
    {"Frozen", SIGSTOP, "start", "Sound output failed: the sound server stopped taking sound"},
    {"FrozenWhilePlaying", SIGSTOP, "tick", "Sound output failed: the sound server stopped taking sound"},
};

class RunAtAFailingServer : public ::testing::TestWithParam<std::tuple<ServerFault, int>> {};

TEST_P(RunAtAFailingServer, TheFailureIsAnEventsErrorAndEndsTheRunWith1) {
  const auto& [fault, mode] = GetParam();
  testing::PrivateSoundServer server;
  QString why;
  ASSERT_TRUE(server.Start(&why)) << why.toStdString();

  QTemporaryDir dir;
  QProcessEnvironment env = server.Environment(QProcessEnvironment::systemEnvironment());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess run;
  run.setProcessEnvironment(env);
  run.setWorkingDirectory(dir.path());
  // Far more ticks than the test waits for: only the failure ends this run.
  run.start(QStringLiteral(EARSIGHT_BINARY),
            {QStringLiteral("run"), QStringLiteral("--source"), QStringLiteral("fallback"), QStringLiteral("--mode"),
             QString::number(mode), QStringLiteral("--ticks"), QStringLiteral("100000"), QStringLiteral("--time-step"),
             QStringLiteral("100"), QStringLiteral("--snapshot-dir"), dir.filePath(QStringLiteral("snapshots"))});
  ASSERT_TRUE(run.waitForStarted());
  const QByteArray after = QByteArrayLiteral("{\"event\": \"") + fault.after + '"';
  QByteArray out;
  while (!out.contains(after) && run.waitForReadyRead(30000)) out += run.readAllStandardOutput();
  ASSERT_TRUE(out.contains(after)) << "the run went that far: " << out.toStdString();

  server.Signal(fault.signal);
  const bool ended = run.waitForFinished(60000);
  if (!ended) run.kill();
  ASSERT_TRUE(ended) << "the run went on after its sound server " << fault.name;
  out += run.readAllStandardOutput();
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 1);

  std::vector<QJsonObject> lines;
  for (const QByteArray& line : out.split('\n'))
    if (!line.isEmpty()) lines.push_back(QJsonDocument::fromJson(line).object());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines.front()[QLatin1String("error")].isNull()) << "Start played";
  int carried = 0;
  for (const QJsonObject& line : lines) carried += line[QLatin1String("error")].toString() == QLatin1String(fault.error);
  EXPECT_EQ(carried, 1) << "one event carries the failure:\n" << out.toStdString();
  EXPECT_EQ(lines.back()[QLatin1String("event")].toString(), QStringLiteral("stop")) << "the run ended with Stop";

  // The program's own lines; library warnings are not counted here.
  QStringList own;
  for (const QString& line : QString::fromLocal8Bit(run.readAllStandardError()).split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("earsight"))) own << line;
  EXPECT_EQ(own, QStringList{QStringLiteral("earsight: %1.").arg(QLatin1String(fault.error))});
}

INSTANTIATE_TEST_SUITE_P(TramAndBirds, RunAtAFailingServer,
                         ::testing::Combine(::testing::ValuesIn(kFaults), ::testing::Values(0, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<ServerFault, int>>& info) {
                           return std::string(std::get<0>(info.param).name) + "Mode" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace earsight
