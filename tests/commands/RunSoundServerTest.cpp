// 'earsight run' playing to a sound server of the test's own that is killed or
// frozen under it: a run of ticks ends with the failure as an event's error,
// exit 1; a screen-off run waits for the server and plays again.
#include <gtest/gtest.h>

#include <signal.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/EventLoop.h"
#include "support/NotifySocket.h"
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

// A screen-off run with its introduction still to give, started before the
// sound server as a board's user services often are: it runs at once, says
// once that it waits, and the service manager's status names the wait. Within
// 2 s of the server's arrival it plays, says so once, and gives the
// introduction, which the profile then keeps. A server killed and started
// again mid-run is the same.
TEST(ScreenOffRunAtALateServer, WaitsAndPlaysWithinTwoSecondsOfTheServersReturn) {
  testing::PrivateSoundServer server;
  QTemporaryDir dir;
  testing::NotifySocket manager(dir.filePath(QStringLiteral("notify")));
  ASSERT_TRUE(manager.Bound());
  QProcessEnvironment env = server.Environment(QProcessEnvironment::systemEnvironment());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("NOTIFY_SOCKET"), dir.filePath(QStringLiteral("notify")));
  QProcess run;
  run.setProcessEnvironment(env);
  run.setWorkingDirectory(dir.path());
  run.start(QStringLiteral(EARSIGHT_BINARY),
            {QStringLiteral("run"), QStringLiteral("--forever"), QStringLiteral("--speech"), QStringLiteral("--source"),
             QStringLiteral("fallback"), QStringLiteral("--mode"), QStringLiteral("0"), QStringLiteral("--time-step"),
             QStringLiteral("300"), QStringLiteral("--snapshot-dir"), dir.filePath(QStringLiteral("snapshots"))});
  ASSERT_TRUE(run.waitForStarted());
  QString err;
  QByteArray out;
  // Reads what the run printed until the condition holds; false after the limit.
  const auto until = [&](const std::function<bool()>& condition, int limitMs = 60000) {
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < limitMs && run.state() == QProcess::Running) {
      run.waitForReadyRead(20);
      out += run.readAllStandardOutput();
      err += QString::fromLocal8Bit(run.readAllStandardError());
    }
    return condition();
  };
  const auto count = [&](const char* text) { return static_cast<int>(err.count(QLatin1String(text))); };
  const QString profile = dir.filePath(QStringLiteral("config/earsight/profiles/default.conf"));
  const auto introductionKept = [&] {
    QFile file(profile);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("introduction_given=true");
  };
  std::vector<std::string> statuses;
  const auto statusUntil = [&](const std::string& wanted) {
    for (std::string message; !(message = manager.Next()).empty();) {
      if (message.starts_with("STATUS=")) statuses.push_back(message);
      if (message == wanted) return true;
    }
    return false;
  };

  ASSERT_TRUE(until([&] { return count("earsight: Sound output failed: ") > 0; })) << err.toStdString();
  EXPECT_TRUE(err.contains(QLatin1String("earsight: Sound output failed: no sound server."))) << err.toStdString();
  EXPECT_TRUE(statusUntil("STATUS=Running in mode 0; waiting for the sound server")) << ::testing::PrintToString(statuses);
  // It runs meanwhile, with its introduction not given to nobody.
  const int ticksBefore = static_cast<int>(out.count("\"event\": \"tick\""));
  ASSERT_TRUE(until([&] { return out.count("\"event\": \"tick\"") >= ticksBefore + 10; })) << out.toStdString();
  EXPECT_FALSE(introductionKept());

  for (int arrival = 1; arrival <= 2; ++arrival) {
    SCOPED_TRACE(arrival == 1 ? "the server comes late" : "the server comes back");
    QString why;
    ASSERT_TRUE(server.Start(&why)) << why.toStdString();
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(until([&] { return count("earsight run: sound is back") == arrival; })) << err.toStdString();
    const qint64 ms = back.elapsed();
    std::printf("[ figure ] sound back %lld ms after the server answered\n", ms);
    EXPECT_LE(ms, 2000);
    EXPECT_EQ(count("earsight: Sound output failed: "), arrival) << "one message for each loss: " << err.toStdString();
    // The sound reaches the server's sink.
    QProcess record;
    record.setProcessEnvironment(env);
    record.start(QStringLiteral("parecord"), {QStringLiteral("--device=ci.monitor"), QStringLiteral("--raw"),
                                              QStringLiteral("--format=s16le"), QStringLiteral("--channels=2"),
                                              QStringLiteral("--rate=44100"), QStringLiteral("--latency-msec=10")});
    ASSERT_TRUE(record.waitForStarted());
    QByteArray heard;
    QElapsedTimer recording;
    recording.start();
    bool loud = false;
    while (!loud && recording.elapsed() < 20000) {
      record.waitForReadyRead(100);
      heard += record.readAllStandardOutput();
      for (qsizetype i = 0; i + 1 < heard.size() && !loud; i += 2)
        loud = std::abs(static_cast<int16_t>(static_cast<uint8_t>(heard[i]) | static_cast<uint8_t>(heard[i + 1]) << 8)) > 1000;
    }
    record.kill();
    record.waitForFinished();
    EXPECT_TRUE(loud) << "nothing heard at the sink";
    if (arrival == 1) {
      // The introduction comes now that it can be heard, and is kept once given.
      // (It speaks for most of a minute.)
      ASSERT_TRUE(until([&] { return introductionKept(); }, 180000)) << err.toStdString();
      server.Signal(SIGKILL);
      ASSERT_TRUE(until([&] { return count("earsight: Sound output failed: ") == 2; })) << err.toStdString();
      EXPECT_TRUE(statusUntil("STATUS=Running in mode 0; waiting for the sound server"))
          << ::testing::PrintToString(statuses);
    }
  }
  EXPECT_EQ(count("earsight run: sound is back"), 2) << err.toStdString();
  ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
  ASSERT_TRUE(run.waitForFinished(60000));
  EXPECT_EQ(run.exitCode(), 128 + SIGTERM) << err.toStdString();
}

}  // namespace
}  // namespace earsight
