/*
 * Starts the program in one of two ways. A first argument without a dash names a command, which
 * runs under a core application and supplies the exit code. Otherwise the options are parsed into
 * ProgramOptions, the display is checked, and the windows run until the event loop quits. Bad
 * usage and a missing display both end with code 2 and a message on stderr.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "DisplayCheck.h"
#include "commands/Commands.h"
#include "commands/LibraryMessages.h"
#include "keys/Shortcuts.h"
#include "windows/Program.h"

namespace {

constexpr char kUsage[] =
    "Usage: earsight [--source FILE|URL|gst:PIPELINE] [--camera INDEX|NAME] [--snapshot-dir DIR] [--no-speech]\n"
    "                [--profile NAME]\n"
    "       earsight COMMAND [ARGS...]   (each command has --help)\n"
    "       earsight --help | --version\n"
    "\n"
    "Turns live camera images into stereo sound cues. Without a command it opens\n"
    "the main window and the (hidden) tone generator.\n"
    "\n"
    "Options:\n"
    "  --source SOURCE     a video file, an http(s):// Motion-JPEG stream, an rtsp://\n"
    "                      stream or gst:PIPELINE (raw video) as the camera (driver 0)\n"
    "  --camera INDEX|NAME the camera of driver 0 (see 'earsight cameras')\n"
    "  --snapshot-dir DIR  folder of the fallback frame and the snapshots\n"
    "                      (default: $EARSIGHT_SNAPSHOT_DIR, else ~/Pictures/earsight)\n"
    "  --no-speech         start without spoken announcements (a key turns them on)\n"
    "  --profile NAME      the set of settings kept between runs (default 'default'):\n"
    "                      ~/.config/earsight/profiles/NAME.conf; letters, digits,\n"
    "                      '-' and '_'\n";

// The commands and keys come from their own tables, so an entry added there shows up here without
// an edit; the usage text above is kept by hand.
void PrintHelp() {
  std::fputs(kUsage, stdout);
  const QStringList commands = earsight::CommandSummaries();
  if (!commands.isEmpty()) {
    std::fputs("\nCommands:\n", stdout);
    for (const QString& line : commands) std::printf("%s\n", qPrintable(line));
    std::printf("On stderr the commands print only their own messages; %s=1 adds the libraries' ones.\n",
                earsight::kDebugVariable);
  }
  std::fputs("\nKeys in the windows:\n", stdout);
  for (const QString& line : earsight::ShortcutHelpLines()) std::printf("%s\n", qPrintable(line));
}

// Returns the exit code, so that main can report and leave in one statement.
int Usage(const char* message) {
  std::fprintf(stderr, "earsight: %s\nTry 'earsight --help'.\n", message);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  // Copied before QApplication exists, which takes Qt's own options out of argv, so the parser
  // below gets to see those as well.
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

  // Only the first argument is looked up as a command: in "earsight --no-speech cameras" the word
  // "cameras" goes to the option parser instead.
  if (!args.isEmpty() && !args.first().startsWith(QLatin1Char('-'))) {
    const earsight::Command* command = earsight::FindCommand(args.first());
    if (command == nullptr) return Usage(qPrintable(QStringLiteral("unknown command '%1'").arg(args.first())));
    // Headless: a core application, which loads no display platform and
    // makes no widget, whatever the environment names (a service may run
    // where no display answers, or where none is installed).
    earsight::SilenceLibraryMessages();
    // Has to outlive the command's run, which gets the arguments after its own name.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("earsight"));
    QCoreApplication::setOrganizationName(QStringLiteral("earsight"));
    return command->run(args.mid(1));
  }

  // The names ending in "=" are the ones whose text is read with Value below; the others are only
  // switches.
  earsight::CommandLine line({"source=", "camera=", "snapshot-dir=", "no-speech", "profile=", "help", "version"});
  // The error is kept until help and version have had their turn, so that either request, once
  // parsed, wins over a bad argument.
  const std::optional<earsight::UsageError> error = line.Parse(args);
  if (line.WantsHelp()) {
    PrintHelp();
    return 0;
  }
  if (line.IsSet("version")) {
    std::printf("earsight %s\n", EARSIGHT_VERSION);
    return 0;
  }
  if (error) return Usage(qPrintable(QStringLiteral("unexpected argument '%1'").arg(error->argument)));
  if (!line.Positional().isEmpty())
    return Usage(qPrintable(QStringLiteral("unexpected argument '%1'").arg(line.Positional().first())));

  earsight::ProgramOptions options;
  if (line.IsSet("profile")) {
    options.profile = line.Value("profile");
    // Checked here so that a bad name ends as a usage error before any window is made.
    const QString problem = earsight::SettingsFile::NameProblem(options.profile);
    if (!problem.isEmpty()) return Usage(qPrintable(problem));
  }
  options.speech = !line.IsSet("no-speech");
  if (line.IsSet("source")) options.source = earsight::SourceFromArgument(line.Value("source"));
  options.snapshotDir = line.Value("snapshot-dir");
  // The option wins over the variable; an empty option counts as not given. If both are empty, the
  // folder stays empty in the options.
  if (options.snapshotDir.isEmpty()) options.snapshotDir = qEnvironmentVariable("EARSIGHT_SNAPSHOT_DIR");
  // Set after --source, whose assignment replaces the whole source and would wipe the camera.
  options.source.camera = line.Value("camera");

  // Must come before QApplication is constructed: that is when Qt reads QT_QPA_PLATFORM, which
  // this call may set, and starts the platform.
  if (const QString reason = earsight::ChooseWindowPlatform(); !reason.isEmpty()) {
    std::fprintf(stderr,
                 "earsight: %s; run it in a desktop session, or use a command such as 'earsight analyse' headless.\n",
                 qPrintable(reason));
    return 2;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("earsight"));
  QApplication::setOrganizationName(QStringLiteral("earsight"));
  // Closing or hiding the last window thus does not end exec(); the program has to ask for the
  // quit itself.
  QApplication::setQuitOnLastWindowClosed(false);
  // Wayland compositors find the window's icon and name through its entry.
  QApplication::setDesktopFileName(QStringLiteral(EARSIGHT_APP_ID));
  // Declared after app, so it is destroyed first: widgets must not outlive the application object.
  earsight::Program program(options);
  program.Show();
  return QApplication::exec();
}
