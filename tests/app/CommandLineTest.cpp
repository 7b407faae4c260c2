/*
 * Runs the built program as a child process and checks the exit status and output of single
 * command lines. One helper starts the binary, waits for its end and hands back the status with
 * both streams, and the tests judge only that result. Two tests strip the display variables first,
 * so the desktop they run on does not matter.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace earsight {
namespace {

struct ProcessResult {
  int status;
  QString out;
  QString err;
};

ProcessResult Earsight(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(EARSIGHT_BINARY), args);
  // False also when the program could not be started: -1 means no finished process.
  if (!process.waitForFinished(30000)) {
    process.kill();
    return {-1, {}, {}};
  }
  // A crash becomes -2, so it cannot pass for the 0 or 2 the tests expect.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
          QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
  QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) bare.remove(QLatin1String(name));
  const ProcessResult help = Earsight({QStringLiteral("--help")}, bare);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.contains(QLatin1String("Usage: earsight")));
  EXPECT_TRUE(help.out.contains(QLatin1String("--snapshot-dir")));
  const ProcessResult version = Earsight({QStringLiteral("--version")}, bare);
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.startsWith(QLatin1String("earsight ")));
}

TEST(CommandLine, WithoutADisplayTheWindowsExplainAndExitTwo) {
  QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) bare.remove(QLatin1String(name));
  const ProcessResult run = Earsight({}, bare);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.contains(QLatin1String("no display")));
  // One newline means one line: no usage text may follow the reason.
  EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1);
}

TEST(CommandLine, BadUsageExitsTwo) {
  // An unknown option, an unknown command, and an option without its value.
  for (const QStringList& args : {QStringList{QStringLiteral("--bogus")}, QStringList{QStringLiteral("nosuchcommand")},
                                  QStringList{QStringLiteral("--source")}}) {
    const ProcessResult run = Earsight(args);
    EXPECT_EQ(run.status, 2) << args.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(run.err.isEmpty());
  }
}

}  // namespace
}  // namespace earsight
