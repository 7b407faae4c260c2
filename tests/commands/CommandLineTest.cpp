/*
 * Starts the built earsight binary as a child process and checks what its caller can see: exit
 * status, standard output, standard error and the files left behind. The tests reach the program
 * through one helper, Earsight(), which blocks until the child ends and hands back a ProcessResult
 * by value. They share no mutable state, just the path in kFrame. Where displays matter, a test
 * copies the system environment, removes the three display variables and then puts back what a
 * case names, in that order. Most tests walk a table of rows and stream the row's arguments or
 * environment into the failure message.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "support/FreeDisplay.h"

namespace earsight {
namespace {

struct ProcessResult {
  // The program's own exit code, or a negative mark made by Earsight(): -1 when the wait failed,
  // -2 when the process ended abnormally. An exit code on Unix lies in 0..255, so the marks cannot
  // be mistaken for one.
  int status;
  // Stays empty when standard output was sent to a file, since the text then never passes through
  // the pipe.
  QString out;
  QString err;
};

// Runs the binary once and waits for it. The given environment replaces the inherited one whole,
// so a caller starts from systemEnvironment() and edits that. An empty stdoutFile or
// workingDirectory leaves that setting alone. Arguments go over as a list with no shell between,
// so spaces and quotes in them need no escaping.
ProcessResult Earsight(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                       const QString& stdoutFile = QString(), const QString& workingDirectory = QString()) {
  QProcess process;
  process.setProcessEnvironment(env);
  // The redirections and the directory must be set before start(): QProcess applies them when it
  // launches the child.
  if (!stdoutFile.isEmpty()) process.setStandardOutputFile(stdoutFile);
  if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
  process.start(QStringLiteral(EARSIGHT_BINARY), args);
  // False after 30 seconds, but also when the binary could not be started at all. Both end as -1
  // with empty texts, so a status of -1 may mean a wrong EARSIGHT_BINARY as well as a hang.
  if (!process.waitForFinished(30000)) {
    process.kill();
    return {-1, {}, {}};
  }
  // The exit code means something only after a normal exit, so exitStatus() is asked first. A
  // child that aborts gives -2 and cannot pass for one that chose to return 1 or 2.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
          QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
  QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
  // The machine running the tests may have a desktop session. Without this step its variables
  // would reach the child and the case without a display would go untested.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) bare.remove(QLatin1String(name));
  const ProcessResult help = Earsight({QStringLiteral("--help")}, bare);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.contains(QLatin1String("Usage: earsight")));
  EXPECT_TRUE(help.out.contains(QLatin1String("--snapshot-dir")));
  const ProcessResult version = Earsight({QStringLiteral("--version")}, bare);
  EXPECT_EQ(version.status, 0);
  // The trailing space separates the name from what follows it; the version itself is not pinned,
  // so a new one does not break the test.
  EXPECT_TRUE(version.out.startsWith(QLatin1String("earsight ")));
}

TEST(CommandLine, WithoutADisplayTheWindowsExplainAndExitTwo) {
  QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) bare.remove(QLatin1String(name));
  // No arguments at all: this is the call that would open the windows, in contrast to the commands
  // tested further down.
  const ProcessResult run = Earsight({}, bare);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.contains(QLatin1String("no display")));
  // One newline means the explanation is a single line, with no further message from Qt before or
  // after it.
  EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1);
}

// Qt would abort on a display it cannot open: the program says why, once, and exits 2.
TEST(CommandLine, ADisplayThatCannotBeOpenedIsExplainedWithExitTwo) {
  // The rows below expect "Connection refused" for this name, so nothing may be listening on it.
  // It must not be empty either: the loop reads an empty display as unset, and those rows would
  // then test a different case.
  const QString free = testing::FreeDisplay();
  ASSERT_FALSE(free.isEmpty());
  // The common tail of the messages. It begins with the semicolon and ends with the newline, so
  // c.says + advice is the entire expected standard error.
  const QString advice =
      QStringLiteral("; run it in a desktop session, or use a command such as 'earsight analyse' headless.\n");
  QTemporaryDir runtime;  // XDG_RUNTIME_DIR, with no compositor's socket in it
  // A name given through WAYLAND_DISPLAY, distinct from the "wayland-0" that the message shows
  // when the variable is unset.
  const QString missing = QStringLiteral("wayland-none");
  const QString noSocket = QStringLiteral("No such file or directory");
  // Each row sets up to three variables and gives the start of the message. The rows also fix
  // which display gets blamed: with the platform unset and just DISPLAY given it is the X display,
  // with just WAYLAND_DISPLAY given it is the Wayland one. With "wayland;xcb" neither can be
  // opened, and the message names the first in the list.
  const struct {
    const char* platform;  // QT_QPA_PLATFORM, null for unset
    QString display;       // DISPLAY, empty for unset
    QString says;
    // The default lets the rows that leave WAYLAND_DISPLAY unset end after three values.
    QString wayland = {};  // WAYLAND_DISPLAY, empty for unset
  } cases[] = {
      {nullptr, free, QStringLiteral("earsight: cannot open the display \"%1\": Connection refused").arg(free)},
      {"xcb", free, QStringLiteral("earsight: cannot open the display \"%1\": Connection refused").arg(free)},
      {nullptr, QStringLiteral("no-colon"), QStringLiteral("earsight: cannot open the display \"no-colon\": not a valid display name")},
      {"xcb", QString(), QStringLiteral("earsight: cannot open the display \"\": DISPLAY is not set")},
      {"wayland", QString(), QStringLiteral("earsight: cannot reach the Wayland display \"wayland-0\": %1").arg(noSocket)},
      {nullptr, QString(), QStringLiteral("earsight: cannot reach the Wayland display \"%1\": %2").arg(missing, noSocket),
       missing},
      {"wayland;xcb", free, QStringLiteral("earsight: cannot reach the Wayland display \"%1\": %2").arg(missing, noSocket),
       missing},
  };
  for (const auto& c : cases) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing comes before inserting: a row's null or empty value inserts nothing, and that means
    // "unset" only if the inherited value is already gone.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(name));
    // Wayland sockets with a relative name are looked up in this directory. Pointing it at an
    // empty one keeps a compositor running on the test machine out of reach, even under the usual
    // name wayland-0.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    if (c.platform != nullptr) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(c.platform));
    if (!c.display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), c.display);
    if (!c.wayland.isEmpty()) env.insert(QStringLiteral("WAYLAND_DISPLAY"), c.wayland);
    const ProcessResult run = Earsight({}, env);
    // An unset platform shows as empty text. WAYLAND_DISPLAY is left out, yet the two values shown
    // still tell the rows apart.
    const std::string label = QStringLiteral("QT_QPA_PLATFORM=%1 DISPLAY=%2")
                                  .arg(QLatin1String(c.platform ? c.platform : ""), c.display)
                                  .toStdString();
    EXPECT_EQ(run.status, 2) << label << "\n" << run.err.toStdString();
    // Compares the whole text, not a part of it: a second line, a repeated message or a warning
    // from a library would fail here.
    EXPECT_EQ(run.err, c.says + advice) << label;
    EXPECT_TRUE(run.out.isEmpty()) << label;
  }
}

// The image the analyse cases read. EARSIGHT_SOURCE_DIR must be a string literal, as it is joined
// to the rest at compile time. The name holds spaces and is passed as one argument.
const QString kFrame = QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/08.05.2007 - 17.33.19.bmp");

// The headless commands use no display, whatever the environment names: a
// platform that cannot start (no X server, no compositor) does not end them.
TEST(CommandLine, HeadlessCommandsTryNoDisplay) {
  QTemporaryDir runtime;
  // Three ways to name a display that is not there: X with DISPLAY unset, Wayland with a socket
  // that does not exist, and no platform but the same missing socket. Null leaves the variable
  // unset.
  const struct {
    const char* platform;
    const char* wayland;
  } environments[] = {{"xcb", nullptr}, {"wayland", "wayland-none"}, {nullptr, "wayland-none"}};
  for (const auto& e : environments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    if (e.platform != nullptr) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(e.platform));
    if (e.wayland != nullptr) env.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(e.wayland));
    const ProcessResult analysed = Earsight({QStringLiteral("analyse"), kFrame, QStringLiteral("--mode"), QStringLiteral("0")}, env);
    EXPECT_EQ(analysed.status, 0) << (e.platform ? e.platform : "unset") << ": " << analysed.err.toStdString();
    // One tick bounds the run, and the sound goes to a file in the temporary directory. Each round
    // writes the same run.wav again, which is fine because just the exit status is checked.
    const ProcessResult ran = Earsight({QStringLiteral("run"), QStringLiteral("--source"), QStringLiteral("fallback"),
                                        QStringLiteral("--ticks"), QStringLiteral("1"), QStringLiteral("--audio-out"),
                                        runtime.filePath(QStringLiteral("run.wav"))},
                                       env);
    EXPECT_EQ(ran.status, 0) << (e.platform ? e.platform : "unset") << ": " << ran.err.toStdString();
  }
}

// A run is window-free: it starts a core application, so a widget made on its
// way would abort it ("Must construct a QApplication") and a display platform
// is never loaded, so none named, one that is not there, or no display at all
// changes nothing. Twenty bird ticks each play a sweep of seven pulses.
TEST(CommandLine, ARunOfBirdTicksMakesNoWidgetAndLoadsNoDisplayPlatform) {
  QTemporaryDir runtime;
  // The cast gives the list one element type: a bare nullptr next to string literals would leave
  // the compiler unable to deduce it.
  for (const char* platform : {static_cast<const char*>(nullptr), "no-such-platform", "xcb"}) {
    SCOPED_TRACE(platform != nullptr ? platform : "QT_QPA_PLATFORM unset");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // The directory no-plugins is never created, so the variable points at nothing. The run has to
    // succeed regardless.
    env.insert(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"), runtime.filePath(QStringLiteral("no-plugins")));
    if (platform != nullptr) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(platform));
    const QString wav = runtime.filePath(QStringLiteral("birds.wav"));
    // Asks for twenty ticks in mode 3, the mode whose tick events are expected to carry birds. The
    // count of 20 here must agree with the one checked after the loop.
    const ProcessResult ran = Earsight({QStringLiteral("run"), QStringLiteral("--source"), QStringLiteral("fallback"),
                                        QStringLiteral("--mode"), QStringLiteral("3"), QStringLiteral("--ticks"),
                                        QStringLiteral("20"), QStringLiteral("--time-step"), QStringLiteral("20"),
                                        QStringLiteral("--audio-out"), wav},
                                       env);
    // Stops the test here, as there would be no events worth reading. That also skips the
    // platforms still to come in the list.
    ASSERT_EQ(ran.status, 0) << ran.err.toStdString();
    // Qt's complaint about a widget without the right application object names QWidget, so this
    // catches it in the output even when the exit status is 0.
    EXPECT_FALSE(ran.err.contains(QStringLiteral("QWidget"))) << ran.err.toStdString();
    int ticks = 0;
    for (const QString& line : ran.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      // Each output line is parsed as its own JSON document. A line that is not an object yields
      // an empty one, whose "event" is empty, and the next step skips it along with the other
      // kinds of event.
      const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
      if (event.value(QStringLiteral("event")).toString() != QStringLiteral("tick")) continue;
      ++ticks;
      EXPECT_EQ(event.value(QStringLiteral("birds")).toArray().size(), 7) << line.toStdString();
    }
    // Without this count the size check above would pass on empty output, since it runs once for
    // each tick found.
    EXPECT_EQ(ticks, 20);
    // 44 bytes is the WAV header alone, so a larger file holds at least some samples.
    EXPECT_GT(QFileInfo(wav).size(), 44);
  }
}

// Every command names what is wrong in one line, the same whether a value is
// written --opt=value or --opt value, points to its help, and exits 2 having
// printed, written and run nothing.
TEST(CommandLine, EachCommandNamesTheUsageErrorInItsOwnWords) {
  // The rows also pin down the finer rules. Numbers are tried just past their limits, such as
  // 100001 ticks. In "--mode=1 --mode=9" the bad 9 is reported although a good value came first.
  // In "--mode -2" the -2 is taken as the value, so the complaint is about the value and not about
  // an option -2. A command names an unknown option without its value ('--colour' for
  // --colour=red), while the program without a command repeats the argument whole
  // ('--no-speech=1').
  const struct {
    QStringList args;
    // The complaint with its newline, but without the second line that points to the help; the
    // loop builds that one from this text.
    QString says;
  } cases[] = {
      {{"--bogus"}, "earsight: unexpected argument '--bogus'\n"},
      {{"nosuchcommand"}, "earsight: unknown command 'nosuchcommand'\n"},
      {{"--source"}, "earsight: unexpected argument '--source'\n"},
      {{"--source=clip.avi", "extra"}, "earsight: unexpected argument 'extra'\n"},
      {{"--no-speech=1"}, "earsight: unexpected argument '--no-speech=1'\n"},
      {{"run", "--mode=4"}, "earsight run: --mode takes 0, 1, 2 or 3, not '4'\n"},
      {{"run", "--mode", "4"}, "earsight run: --mode takes 0, 1, 2 or 3, not '4'\n"},
      {{"run", "--mode=1", "--mode=9"}, "earsight run: --mode takes 0, 1, 2 or 3, not '9'\n"},
      {{"run", "--ticks"}, "earsight run: option --ticks needs a value\n"},
      {{"run", "--ticks=100001"}, "earsight run: --ticks takes a whole number from 0 to 100000, not '100001'\n"},
      {{"run", "--time-step", "0.5"}, "earsight run: --time-step takes milliseconds from 1 to 3600000, not '0.5'\n"},
      {{"run", "--time-step=inf"}, "earsight run: --time-step takes milliseconds from 1 to 3600000, not 'inf'\n"},
      {{"run", "--colour=red"}, "earsight run: unknown option '--colour'\n"},
      {{"run", "--once=yes"}, "earsight run: option --once takes no value\n"},
      {{"run", "--audio-out="}, "earsight run: --audio-out needs a file name\n"},
      {{"run", "extra"}, "earsight run: unexpected argument 'extra'\n"},
      {{"analyse", kFrame, "--mode=7"}, "earsight analyse: --mode takes -1, 0, 1, 2 or 3, not '7'\n"},
      {{"analyse", kFrame, "--mode", "-2"}, "earsight analyse: --mode takes -1, 0, 1, 2 or 3, not '-2'\n"},
      {{"analyse", kFrame, "--current-band"}, "earsight analyse: option --current-band needs a value\n"},
      {{"analyse", kFrame, "--current-band=8"}, "earsight analyse: --current-band takes a band 1..7, not '8'\n"},
      {{"analyse", kFrame, "--volume=1,70000"},
       "earsight analyse: --volume takes two levels L,R of 0..65535, not '1,70000'\n"},
      {{"analyse", "--bogus", kFrame}, "earsight analyse: unknown option '--bogus'\n"},
      {{"analyse", kFrame, "-x"}, "earsight analyse: unknown option '-x'\n"},
      {{"analyse"}, "earsight analyse: no image given\n"},
      {{"analyse", kFrame, "second.png"}, "earsight analyse: unexpected argument 'second.png'\n"},
      {{"tone", "--freq1=0", "--out=x.wav"}, "earsight tone: --freq1 takes a whole number from 1 to 20000, not '0'\n"},
      {{"tone", "--right2", "32768", "--out", "x.wav"},
       "earsight tone: --right2 takes a whole number from 0 to 32767, not '32768'\n"},
      {{"tone", "--multiplier=1025", "--out=x.wav"}, "earsight tone: --multiplier takes a number from 1 to 1024, not '1025'\n"},
      {{"tone", "--out"}, "earsight tone: option --out needs a value\n"},
      {{"tone", "--blocks=2"}, "earsight tone: --out FILE.wav is required\n"},
      {{"tone", "-h", "--out=x.wav"}, "earsight tone: unknown option '-h'\n"},
      {{"cameras", "extra"}, "earsight cameras: unexpected argument 'extra'\n"},
      {{"cameras", "--bogus"}, "earsight cameras: unknown option '--bogus'\n"},
      // An unknown option is unknown wherever it stands on the line; "needs a
      // value" is only for a known option that ends the line without one.
      {{"analyse", kFrame, "--bogus"}, "earsight analyse: unknown option '--bogus'\n"},
      {{"analyse", kFrame, "--mode", "1", "--bogus"}, "earsight analyse: unknown option '--bogus'\n"},
      {{"analyse", kFrame, "--bogus=1"}, "earsight analyse: unknown option '--bogus'\n"},
      {{"analyse", kFrame, "--bogus", "--mode"}, "earsight analyse: unknown option '--bogus'\n"},
      {{"analyse", kFrame, "-x", "--mode"}, "earsight analyse: unknown option '-x'\n"},
      {{"analyse", kFrame, "--mode"}, "earsight analyse: option --mode needs a value\n"},
      {{"analyse", "--bogus", kFrame, "--volume"}, "earsight analyse: unknown option '--bogus'\n"},
      {{"run", "--once", "--bogus"}, "earsight run: unknown option '--bogus'\n"},
      {{"run", "--time-step", "30", "--bogus"}, "earsight run: unknown option '--bogus'\n"},
      {{"tone", "--out", "x.wav", "--bogus"}, "earsight tone: unknown option '--bogus'\n"},
      {{"tone", "--out=x.wav", "--blocks"}, "earsight tone: option --blocks needs a value\n"},
      {{"--no-speech", "--bogus"}, "earsight: unexpected argument '--bogus'\n"},
      {{"--source", "clip.avi", "--bogus"}, "earsight: unexpected argument '--bogus'\n"},
      // run
      {{"run", "--mode", "-1"}, "earsight run: --mode takes 0, 1, 2 or 3, not '-1'\n"},
      {{"run", "--ticks", "-1"}, "earsight run: --ticks takes a whole number from 0 to 100000, not '-1'\n"},
      {{"run", "--ticks", "x"}, "earsight run: --ticks takes a whole number from 0 to 100000, not 'x'\n"},
      {{"run", "--time-step", "0"}, "earsight run: --time-step takes milliseconds from 1 to 3600000, not '0'\n"},
      {{"run", "--time-step", "nan"}, "earsight run: --time-step takes milliseconds from 1 to 3600000, not 'nan'\n"},
      {{"run", "--source"}, "earsight run: option --source needs a value\n"},
      {{"run", "--audio-out", ""}, "earsight run: --audio-out needs a file name\n"},
      {{"run", "--colour", "red"}, "earsight run: unknown option '--colour'\n"},
      // analyse
      {{"analyse", kFrame, kFrame}, "earsight analyse: unexpected argument '" + kFrame + "'\n"},
      {{"analyse", kFrame, "--mode", "4"}, "earsight analyse: --mode takes -1, 0, 1, 2 or 3, not '4'\n"},
      {{"analyse", kFrame, "--mode", "x"}, "earsight analyse: --mode takes -1, 0, 1, 2 or 3, not 'x'\n"},
      {{"analyse", kFrame, "--volume", "65536,0"},
       "earsight analyse: --volume takes two levels L,R of 0..65535, not '65536,0'\n"},
      {{"analyse", kFrame, "--volume", "5"}, "earsight analyse: --volume takes two levels L,R of 0..65535, not '5'\n"},
      {{"analyse", kFrame, "--current-band", "0"}, "earsight analyse: --current-band takes a band 1..7, not '0'\n"},
      {{"analyse", kFrame, "--colour", "red"}, "earsight analyse: unknown option '--colour'\n"},
      // tone: none of them writes its file
      {{"tone", "--freq1", "0", "--out", "bad.wav"}, "earsight tone: --freq1 takes a whole number from 1 to 20000, not '0'\n"},
      {{"tone", "--freq2", "20001", "--out", "bad.wav"},
       "earsight tone: --freq2 takes a whole number from 1 to 20000, not '20001'\n"},
      {{"tone", "--shape1", "3", "--out", "bad.wav"}, "earsight tone: --shape1 takes a whole number from 0 to 2, not '3'\n"},
      {{"tone", "--left1", "32768", "--out", "bad.wav"},
       "earsight tone: --left1 takes a whole number from 0 to 32767, not '32768'\n"},
      {{"tone", "--right2", "-1", "--out", "bad.wav"}, "earsight tone: --right2 takes a whole number from 0 to 32767, not '-1'\n"},
      {{"tone", "--left2", "abc", "--out", "bad.wav"}, "earsight tone: --left2 takes a whole number from 0 to 32767, not 'abc'\n"},
      {{"tone", "--multiplier", "0.5", "--out", "bad.wav"},
       "earsight tone: --multiplier takes a number from 1 to 1024, not '0.5'\n"},
      {{"tone", "--multiplier", "1025", "--out", "bad.wav"},
       "earsight tone: --multiplier takes a number from 1 to 1024, not '1025'\n"},
      {{"tone", "--blocks", "0", "--out", "bad.wav"}, "earsight tone: --blocks takes a whole number from 1 to 65536, not '0'\n"},
      {{"tone", "--volume", "3", "--out", "bad.wav"}, "earsight tone: unknown option '--volume'\n"},
      {{"tone", "--blocks", "2"}, "earsight tone: --out FILE.wav is required\n"},
      {{"tone", "extra", "--out", "bad.wav"}, "earsight tone: unexpected argument 'extra'\n"},
  };
  for (const auto& c : cases) {
    // A fresh directory for each row, so a file left behind is blamed on the row that wrote it.
    QTemporaryDir dir;
    // Relative names such as x.wav and bad.wav resolve against this working directory, which is
    // what lets the check below see whether one was written.
    const ProcessResult run = Earsight(c.args, QProcessEnvironment::systemEnvironment(), QString(), dir.path());
    const std::string args = c.args.join(QLatin1Char(' ')).toStdString();
    // The text before the first colon is the command to point to: "earsight run: --mode takes ..."
    // gives "earsight run", and "earsight: unknown command ..." gives "earsight". Colons later in
    // the message do no harm, as the first one is taken.
    const QString command = c.says.left(c.says.indexOf(QLatin1Char(':')));
    EXPECT_EQ(run.status, 2) << args;
    // Exactly two lines, the complaint and the pointer. Both sides become std::string so that a
    // mismatch prints as readable text.
    EXPECT_EQ(run.err.toStdString(), (c.says + QStringLiteral("Try '%1 --help'.\n").arg(command)).toStdString()) << args;
    EXPECT_TRUE(run.out.isEmpty()) << args;
    // Hidden entries count too, so a temporary file with a leading dot would also be found. The
    // entries "." and ".." exist in any directory and are left out.
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    EXPECT_TRUE(QDir(dir.path()).isEmpty(everything)) << args << " left " << QDir(dir.path()).entryList(everything).join(' ').toStdString();
  }
}

// A result that cannot be written is not a success: /dev/full takes nothing.
TEST(CommandLine, AResultThatCannotBeWrittenEndsWithOneAndTheReason) {
  // Help goes through the same check as results: its text on a full device must end with status 1
  // as well, not with the 0 it gives elsewhere.
  const struct {
    QStringList args;
    // The command name as it stands in the message, kept apart from args because the message does
    // not repeat the options.
    const char* command;
  } cases[] = {
      {{"analyse", kFrame}, "analyse"},
      {{"analyse", kFrame, "--mode=0", "--volume=0,0"}, "analyse"},
      {{"analyse", "--help"}, "analyse"},
      {{"cameras"}, "cameras"},
      {{"cameras", "--help"}, "cameras"},
  };
  for (const auto& c : cases) {
    // /dev/full opens normally and fails on writing with "No space left on device". The error
    // therefore shows up at the write or flush, and a program that checked just the opening would
    // report success.
    const ProcessResult run = Earsight(c.args, QProcessEnvironment::systemEnvironment(), QStringLiteral("/dev/full"));
    const std::string args = c.args.join(QLatin1Char(' ')).toStdString();
    // Status 1 is for a failure while working; the usage errors above give 2.
    EXPECT_EQ(run.status, 1) << args;
    EXPECT_EQ(run.err.toStdString(),
              std::string("earsight ") + c.command + ": cannot write the result: No space left on device\n")
        << args;
  }
}

TEST(CommandLine, AValueAfterAnEqualsSignIsTheSameAsTheNextArgument) {
  const ProcessResult joined = Earsight({QStringLiteral("analyse"), kFrame, QStringLiteral("--mode=2"),
                                         QStringLiteral("--volume=300,100"), QStringLiteral("--current-band=4")});
  // The same three options as in the joined call, here with the image between them, so the
  // position of the file name is shown not to matter either.
  const ProcessResult apart = Earsight({QStringLiteral("analyse"), QStringLiteral("--mode"), QStringLiteral("2"),
                                        QStringLiteral("--volume"), QStringLiteral("300,100"), kFrame,
                                        QStringLiteral("--current-band"), QStringLiteral("4")});
  EXPECT_EQ(joined.status, 0) << joined.err.toStdString();
  EXPECT_EQ(apart.status, 0) << apart.err.toStdString();
  // These two checks make the comparison below mean something: if both calls ignored their
  // options, their outputs would still agree. The comma after the number keeps 2 from matching 20.
  EXPECT_TRUE(joined.out.contains(QLatin1String("\"mode\": 2,")));
  EXPECT_TRUE(joined.out.contains(QLatin1String("\"CurrentBand\": 4,")));
  EXPECT_EQ(joined.out, apart.out);

  // Starts with a dash like an option, yet follows an option that needs a value, so it is read as
  // the value -1.
  const ProcessResult negative = Earsight({QStringLiteral("analyse"), kFrame, QStringLiteral("--mode"), QStringLiteral("-1")});
  EXPECT_EQ(negative.status, 0) << negative.err.toStdString();
  EXPECT_TRUE(negative.out.contains(QLatin1String("\"mode\": -1,")));

  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a.wav")), b = dir.filePath(QStringLiteral("b.wav"));
  EXPECT_EQ(Earsight({QStringLiteral("tone"), QStringLiteral("--shape1=1"), QStringLiteral("--freq1=440"),
                      QStringLiteral("--multiplier=2.5"), QStringLiteral("--blocks=3"), QStringLiteral("--out=") + a})
                .status,
            0);
  // The same settings as for the first file in reverse order and in the two-argument form. Both
  // calls must finish before the files are opened below.
  EXPECT_EQ(Earsight({QStringLiteral("tone"), QStringLiteral("--out"), b, QStringLiteral("--blocks"), QStringLiteral("3"),
                      QStringLiteral("--multiplier"), QStringLiteral("2.5"), QStringLiteral("--freq1"),
                      QStringLiteral("440"), QStringLiteral("--shape1"), QStringLiteral("1")})
                .status,
            0);
  QFile fileA(a), fileB(b);
  ASSERT_TRUE(fileA.open(QIODevice::ReadOnly));
  ASSERT_TRUE(fileB.open(QIODevice::ReadOnly));
  const QByteArray bytes = fileA.readAll();
  // 44 + 6144 = 6188 bytes. The fixed size also rules out two files that are equal because both
  // are empty or cut short.
  EXPECT_EQ(bytes.size(), 44 + 3 * 2048);  // the header and three blocks of 2 x 1024 bytes
  EXPECT_EQ(bytes, fileB.readAll());
}

TEST(CommandLine, HelpWinsOverEverythingElseOnTheLine) {
  // Rows with a fault in them, such as --bogus or --mode=9, succeed as soon as help or the version
  // is asked for, wherever that stands on the line.
  const struct {
    QStringList args;
    // Just the start of the output. The "[" tells the general usage from that of a command, where
    // the command's name follows instead.
    const char* begins;
  } cases[] = {
      {{"--no-speech", "--help"}, "Usage: earsight ["},
      {{"--bogus", "--version"}, "earsight "},
      {{"run", "-h"}, "Usage: earsight run"},
      {{"run", "--mode=9", "--help"}, "Usage: earsight run"},
      {{"analyse", "--help"}, "Usage: earsight analyse"},
      {{"tone", "--out", "x.wav", "--help"}, "Usage: earsight tone"},
      {{"cameras", "--help"}, "Usage: earsight cameras"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = Earsight(c.args);
    EXPECT_EQ(run.status, 0) << c.args.join(QLatin1Char(' ')).toStdString();
    // Prints the first 80 characters on failure, enough to see which text came out without the
    // whole help.
    EXPECT_TRUE(run.out.startsWith(QLatin1String(c.begins))) << run.out.left(80).toStdString();
  }
}

}  // namespace
}  // namespace earsight
