// earsight cameras: the cameras there are, with the index and name that
// --camera takes.
#include <QStringList>
#include <cstdio>

#include "platform/QtCaptureDriver.h"

namespace earsight {

int RunCameras(const QStringList& args) {
  if (args.contains(QLatin1String("--help"))) {
    std::fputs("Usage: earsight cameras\n"
               "\n"
               "Lists the cameras, one a line: the index and the name that\n"
               "'earsight --camera INDEX|NAME' takes to choose driver 0.\n",
               stdout);
    return 0;
  }
  if (!args.isEmpty()) {
    std::fprintf(stderr, "earsight cameras: unexpected argument '%s'\nTry 'earsight cameras --help'.\n",
                 qPrintable(args.first()));
    return 2;
  }
  const QStringList names = CameraNames();
  if (names.isEmpty()) {
    std::fputs("no camera found; the program will use the fallback picture or a --source video\n", stdout);
    return 0;
  }
  for (int i = 0; i < names.size(); ++i) std::printf("%d\t%s\n", i, qPrintable(names[i]));
  return 0;
}

}  // namespace earsight
