// earsight analyse IMAGE [--mode N] [--volume L,R] [--current-band K]
//
// One analysis pass of the program on one image, headless, reported as JSON on
// stdout: the image is loaded as the frame bitmap (as the fallback frame is),
// read out, and analysed in the chosen mode with the chosen output volume. The
// user's settings are neither read nor written.
#include <QStringList>
#include <cstdio>

#include "AnalysePass.h"
#include "Commands.h"
#include "StdoutResult.h"
#include "acquisition/BitmapFile.h"
#include "core/Errors.h"

namespace earsight {

namespace {

// The ranges and defaults quoted here are typed in by hand. They repeat the bounds checked in Read
// and the initial values in AnalyseSettings, so a change to either has to be made here too.
constexpr char kHelp[] =
    "Usage: earsight analyse IMAGE [--mode N] [--volume L,R] [--current-band K]\n"
    "\n"
    "Runs one analysis pass on IMAGE (any format Qt reads: BMP, PNG, JPEG, ...)\n"
    "exactly as the program runs it on a captured frame, and prints the result as\n"
    "one JSON object on stdout. No setting is read or saved.\n"
    "\n"
    "Options:\n"
    "  --mode N          analysis mode, default 3:\n"
    "                      0  trams, two halves of brightness\n"
    "                      1  trams, two halves of contrast\n"
    "                      2  trams, maximum horizontal gradient\n"
    "                      3  seven birds, max and min horizontal gradient\n"
    "                     -1  no mode: brightness and its profile only\n"
    "  --volume L,R      output volume before the pass, 0..65535 a channel\n"
    "                    (default 65535,65535)\n"
    "  --current-band K  the band the bird sweep starts from, 1..7 (default 1)\n"
    "\n"
    "Output keys: MaxX, MaxY, mode, error (null or the message that ended the\n"
    "pass), Series1..Series4 (the chart points [x, y]), LeftMean and RightMean\n"
    "(modes 0 and 1, else null), BandHeight and Bands (the 7 band profiles; modes\n"
    "2 and 3, else null), volume [left, right], ScrollBar1, CurrentBand, birds.\n"
    "Numbers read back exactly.\n"
    "\n"
    "Exit status: 0 the pass completed, 1 it ended with an error (the JSON is\n"
    "still printed) or the JSON could not be written, 2 bad usage or an\n"
    "unreadable image. Messages go to stderr, one line each; the libraries' own\n"
    "warnings are shown only with EARSIGHT_DEBUG=1.\n";

// pass starts from the defaults in AnalyseSettings; Read overwrites only the settings the command
// line names.
struct AnalyseOptions {
  QString image;
  AnalyseSettings pass;
};

// Fills options from a parsed command line; returns an error text for bad usage.
QString Read(const CommandLine& line, AnalyseOptions& options) {
  const QStringList positional = line.Positional();
  if (positional.size() > 1) return QStringLiteral("unexpected argument '%1'").arg(positional[1]);
  // Every value given is checked, not just the last, so --mode 7 --mode 2 is refused although 2
  // alone would pass. With several good values the last one stays, because each overwrites the one
  // before.
  for (const QString& value : line.Values("mode"))
    if (!ParseInt(value, -1, 3, options.pass.mode)) return QStringLiteral("--mode takes -1, 0, 1, 2 or 3, not '%1'").arg(value);
  for (const QString& value : line.Values("volume")) {
    const QStringList levels = value.split(QLatin1Char(','));
    int left = 0, right = 0;
    // The size test comes first and stops the condition early: "500" splits into one part, and
    // levels[1] must not be read then. "500,200" gives two parts, left 500 and right 200.
    if (levels.size() != 2 || !ParseInt(levels[0], 0, 65535, left) || !ParseInt(levels[1], 0, 65535, right))
      return QStringLiteral("--volume takes two levels L,R of 0..65535, not '%1'").arg(value);
    // The bounds just checked are those of uint16_t, so the casts lose nothing.
    options.pass.left = static_cast<uint16_t>(left);
    options.pass.right = static_cast<uint16_t>(right);
  }
  for (const QString& value : line.Values("current-band"))
    if (!ParseInt(value, 1, 7, options.pass.currentBand))
      return QStringLiteral("--current-band takes a band 1..7, not '%1'").arg(value);
  // The missing image is reported last, so a bad option value is named first when both are wrong.
  if (positional.isEmpty()) return QStringLiteral("no image given");
  options.image = positional.first();
  // An empty text means the command line was good; RunAnalyse tests for exactly that.
  return QString();
}

}  // namespace

int RunAnalyse(const QStringList& args) {
  CommandLine line({"mode=", "volume=", "current-band=", "h", "help"});
  // A parse error is kept here rather than reported at once, so that a request for help wins over
  // it: --help beside an unknown option still prints the help.
  const std::optional<UsageError> misuse = line.Parse(args);
  if (line.WantsHelp()) {
    PrintResult(kHelp);
    return ResultStatus("analyse", 0);
  }
  AnalyseOptions options;
  // Read runs only when the parse succeeded, since it relies on the parsed values.
  const QString usageError = misuse ? misuse->message : Read(line, options);
  if (!usageError.isEmpty()) {
    std::fprintf(stderr, "earsight analyse: %s\nTry 'earsight analyse --help'.\n", qPrintable(usageError));
    return 2;
  }

  QImage frame;
  // An image that cannot be loaded is treated as bad input: status 2, a message on stderr and no
  // JSON. Errors of the pass itself are caught in AnalyseFrameBitmap and come back inside the
  // report.
  try {
    frame = LoadBitmapFile(options.image);
  } catch (const AppError& e) {
    std::fprintf(stderr, "earsight analyse: %s\n", e.what());
    return 2;
  }
  const AnalyseReport report = AnalyseFrameBitmap(frame, options.pass);
  // The JSON is printed for a failed pass as well. The status is asked for after the print,
  // because the help promises 1 when the result could not be written.
  PrintResult(report.json);
  return ResultStatus("analyse", report.failed ? 1 : 0);
}

}  // namespace earsight
