#pragma once

#include <QStringList>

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

// Reads a whole decimal number within low..high into out; false (out unchanged)
// when the text is not one.
bool ParseInt(const QString& text, int low, int high, int& out);

}  // namespace earsight
