// earsight cameras: the cameras there are, with the index and name that
// --camera takes.
#include <QStringList>
#include <cstdio>

#include "Commands.h"
#include "StdoutResult.h"
#include "platform/QtCaptureDriver.h"

namespace earsight {

int RunCameras(const QStringList& args) {
  CommandLine line({"help"});
  const std::optional<UsageError> misuse = line.Parse(args);
  // Help is looked at before misuse, so --help prints the usage even when other arguments are
  // wrong.
  if (line.WantsHelp()) {
    PrintResult("Usage: earsight cameras\n"
                "\n"
                "Lists the cameras, one a line: the index and the name that\n"
                "'earsight --camera INDEX|NAME' takes to choose driver 0.\n");
    return ResultStatus("cameras", 0);
  }
  // Bad usage goes to stderr with status 2, so a script reading stdout gets no text in place of a
  // list.
  if (misuse || !line.Positional().isEmpty()) {
    const QString usage = misuse ? misuse->message
                                : QStringLiteral("unexpected argument '%1'").arg(line.Positional().first());
    std::fprintf(stderr, "earsight cameras: %s\nTry 'earsight cameras --help'.\n", qPrintable(usage));
    return 2;
  }
  const QStringList names = CameraNames();
  // Having no camera is not an error: the status is the same as for a full list, and the loop
  // below has nothing to print.
  if (names.isEmpty())
    PrintResult("no camera found; the program will use the fallback picture or a --source video\n");
  // The name is filled in after the index, so a percent sign in it is not taken for a placeholder.
  for (int i = 0; i < names.size(); ++i)
    PrintResult(QStringLiteral("%1\t%2\n").arg(i).arg(names[i]).toLocal8Bit().toStdString());
  return ResultStatus("cameras", 0);
}

}  // namespace earsight
