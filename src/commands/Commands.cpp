/*
 * Looks up subcommands in one table and reads their command lines through QCommandLineParser.
 * FindCommand and CommandSummaries both go through kCommands, so an entry added there can be found
 * and is listed without further change. A CommandLine is built from its option names, and Parse
 * has to run before its other methods are asked. When the parser refuses the arguments, Parse
 * works out which word was at fault and returns it with a message.
 */
#include "Commands.h"

#include <cmath>
#include <iterator>

namespace earsight {

int RunAnalyse(const QStringList& args);  // AnalyseCommand.cpp
int RunTone(const QStringList& args);     // ToneCommand.cpp
int RunCameras(const QStringList& args);  // CamerasCommand.cpp
int RunRun(const QStringList& args);      // RunCommand.cpp
int RunLearn(const QStringList& args);    // LearnCommand.cpp

namespace {

const Command kCommands[] = {
    {"analyse", "one analysis pass on an image, as JSON", RunAnalyse},
    {"cameras", "the cameras, with the index and name --camera takes", RunCameras},
    {"tone", "the tone generator's blocks, written to a WAV file", RunTone},
    {"run", "the acquisition cycle without a window, heard or written to a WAV file", RunRun},
    {"learn", "a spoken course in the cues, taken without a screen; --report for the progress", RunLearn},
};

}  // namespace

// The match is exact and case-sensitive. The pointer leads into the static table, so it stays
// valid and the caller must not free it; null means no such command.
const Command* FindCommand(const QString& name) {
  for (const Command& command : kCommands) {
    if (command.name != nullptr && name == QLatin1String(command.name)) return &command;
  }
  return nullptr;
}

CommandLine::CommandLine(std::initializer_list<const char*> options) {
  // --mode=-1 and --mode -1 both give the value; -abc is three short options.
  parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  for (const char* option : options) {
    QString name = QLatin1String(option);
    // "mode=" is registered as "mode" with a value name, which is what makes the parser demand a
    // value. valued_ keeps the bare name so that Parse can tell such options from flags.
    if (name.endsWith(QLatin1Char('='))) {
      name.chop(1);
      valued_ << name;
      parser_.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    } else {
      parser_.addOption(QCommandLineOption(name));
    }
  }
}

bool CommandLine::WantsHelp() const {
  // The names found are searched, rather than isSet asked, because a command need not declare both
  // forms and Qt warns when asked about an undeclared option.
  const QStringList found = parser_.optionNames();
  return found.contains(QLatin1String("help")) || found.contains(QLatin1String("h"));
}

std::optional<UsageError> CommandLine::Parse(const QStringList& args) {
  // The parser skips the first element as the program's name, and args does not contain one.
  if (parser_.parse(QStringList{QStringLiteral("earsight")} + args)) return std::nullopt;
  const QStringList unknown = parser_.unknownOptionNames();
  if (!unknown.isEmpty()) {
    // The parser reports names without dashes, so they are put back by length: x becomes -x, bogus
    // becomes --bogus.
    const QString written = (unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown.first();
    return UsageError{QStringLiteral("unknown option '%1'").arg(written), written};
  }
  // The parser's other complaints are a valued option last without its value,
  // and a value given to a flag (--once=1).
  const QString last = args.value(args.size() - 1);
  // For a.png --mode the last word without its dashes is "mode", a valued option, so its value is
  // missing. With no arguments last is empty and the test fails.
  if (last.startsWith(QLatin1String("--")) && valued_.contains(last.mid(2)))
    return UsageError{QStringLiteral("option %1 needs a value").arg(last), last};
  for (const QString& arg : args) {
    const qsizetype equals = arg.indexOf(QLatin1Char('='));
    // In --once=1 the equals sign is at 6, so the name is the four characters from 2, "once",
    // which is not in valued_. Requiring equals > 2 leaves out a word with no name, such as --=1.
    if (arg.startsWith(QLatin1String("--")) && equals > 2 && !valued_.contains(arg.mid(2, equals - 2)))
      return UsageError{QStringLiteral("option %1 takes no value").arg(arg.left(equals)), arg};
  }
  // Anything not recognised above keeps the parser's own text and is pinned on the first argument.
  return UsageError{parser_.errorText(), args.value(0)};
}

QStringList CommandSummaries() {
  QStringList lines;
  for (const Command& command : kCommands) {
    // The width of -10 pads the name on the right to ten characters, so the summaries line up:
    // "run" gets seven spaces before the two of the format.
    if (command.name != nullptr) lines << QStringLiteral("  %1  %2").arg(QLatin1String(command.name), -10).arg(QLatin1String(command.summary));
  }
  return lines;
}

}  // namespace earsight
