#include "Commands.h"

#include <iterator>

namespace earsight {

namespace {

const Command kCommands[] = {
    {nullptr, nullptr, nullptr},  // keeps the table well-formed while it has no entries
};

}  // namespace

const Command* FindCommand(const QString& name) {
  for (const Command& command : kCommands) {
    if (command.name != nullptr && name == QLatin1String(command.name)) return &command;
  }
  return nullptr;
}

QStringList CommandSummaries() {
  QStringList lines;
  for (const Command& command : kCommands) {
    if (command.name != nullptr) lines << QStringLiteral("  %1  %2").arg(QLatin1String(command.name), -10).arg(QLatin1String(command.summary));
  }
  return lines;
}

}  // namespace earsight
