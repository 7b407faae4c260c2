#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <initializer_list>
#include <optional>

#include "core/NumberText.h"

namespace earsight {

// A headless subcommand: "earsight NAME ARGS...". It runs inside a
// QApplication on the offscreen platform and returns the exit status:
// 0 success, 1 the work ended with an error, 2 bad usage or unreadable input.
struct Command {
  const char* name;
  const char* summary;
  int (*run)(const QStringList& args);
};

// All subcommands, for dispatch and for --help.
const Command* FindCommand(const QString& name);
QStringList CommandSummaries();

// What is wrong with a command line: the message, and the word it is about as
// it was written.
struct UsageError {
  QString message;
  QString argument;
};

// One command line read by QCommandLineParser. Options are named without
// dashes; a name ending in '=' takes a value ("mode=", given as --mode N or
// --mode=N), "h" and "help" ask for the help text.
class CommandLine {
 public:
  explicit CommandLine(std::initializer_list<const char*> options);

  // Reads the arguments after the command's name: unknown options, a missing
  // value or a value given to a flag are usage errors.
  std::optional<UsageError> Parse(const QStringList& args);
  bool WantsHelp() const;
  bool IsSet(const char* name) const { return parser_.isSet(QLatin1String(name)); }
  // The last value the option was given; empty when it was not.
  QString Value(const char* name) const { return parser_.value(QLatin1String(name)); }
  // Every value the option was given, in order.
  QStringList Values(const char* name) const { return parser_.values(QLatin1String(name)); }
  QStringList Positional() const { return parser_.positionalArguments(); }

 private:
  QCommandLineParser parser_;
  QStringList valued_;
};

}  // namespace earsight
