/*
 * Keeps the subcommands in one table that both dispatch and help read, so the two cannot disagree.
 * FindCommand hands out a pointer into that table, which stays valid for the whole run, or null
 * for an unknown name. A new command needs a declaration and a row here.
 */
#include "Commands.h"

#include <iterator>

namespace earsight {

int RunAnalyse(const QStringList& args);  // AnalyseCommand.cpp
int RunTone(const QStringList& args);     // ToneCommand.cpp
int RunCameras(const QStringList& args);  // CamerasCommand.cpp
int RunRun(const QStringList& args);      // RunCommand.cpp

namespace {

const Command kCommands[] = {
    {"analyse", "one analysis pass on an image, as JSON", RunAnalyse},
    {"cameras", "the cameras, with the index and name --camera takes", RunCameras},
    {"tone", "the tone generator's blocks, written to a WAV file", RunTone},
    {"run", "the acquisition cycle without a window, heard or written to a WAV file", RunRun},
};

}  // namespace

const Command* FindCommand(const QString& name) {
  for (const Command& command : kCommands) {
    if (command.name != nullptr && name == QLatin1String(command.name)) return &command;
  }
  return nullptr;
}

bool ParseInt(const QString& text, int low, int high, int& out) {
  bool ok = false;
  const int value = text.toInt(&ok);
  // The range includes both ends: with 0 to 10, "10" is accepted and "11" is not.
  if (!ok || value < low || value > high) return false;
  out = value;
  return true;
}

QStringList CommandSummaries() {
  QStringList lines;
  for (const Command& command : kCommands) {
    // The width of -10 pads names on the right, so "tone" gets six spaces and the summaries line
    // up.
    if (command.name != nullptr) lines << QStringLiteral("  %1  %2").arg(QLatin1String(command.name), -10).arg(QLatin1String(command.summary));
  }
  return lines;
}

}  // namespace earsight
