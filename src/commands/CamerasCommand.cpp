// earsight cameras: the cameras there are, with the index and name that
// --camera takes, their device paths and the frame sizes and rates they offer.
#include <QStringList>
#include <cstdio>

#include "Commands.h"
#include "StdoutResult.h"
#include "capture/Cameras.h"
#include "capture/Gstreamer.h"

namespace earsight {

int RunCameras(const QStringList& args) {
  CommandLine line({"help"});
  const std::optional<UsageError> misuse = line.Parse(args);
  if (line.WantsHelp()) {
    PrintResult("Usage: earsight cameras\n"
                "\n"
                "Lists the V4L2 cameras: a line each with the index and the name that\n"
                "'earsight --camera INDEX|NAME' takes to choose driver 0 and the\n"
                "device path, then, indented, a line per frame size with its rates.\n");
    return ResultStatus("cameras", 0);
  }
  if (misuse || !line.Positional().isEmpty()) {
    const QString usage = misuse ? misuse->message
                                : QStringLiteral("unexpected argument '%1'").arg(line.Positional().first());
    std::fprintf(stderr, "earsight cameras: %s\nTry 'earsight cameras --help'.\n", qPrintable(usage));
    return 2;
  }
  if (const QString problem = StartGstreamer(); !problem.isEmpty()) {
    std::fprintf(stderr, "earsight cameras: %s\n", qPrintable(problem));
    return 1;
  }
  PrintResult(CameraListing(ListCameras()).toLocal8Bit().toStdString());
  return ResultStatus("cameras", 0);
}

}  // namespace earsight
