// earsight analyse IMAGE [--mode N] [--volume L,R] [--current-band K]
//
// One analysis pass of the program on one image, headless, reported as JSON on
// stdout: the image is loaded as the frame bitmap (as the fallback frame is),
// read out, and analysed in the chosen mode with the chosen output volume. The
// user's settings are neither read nor written.
#include <QStringList>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Commands.h"
#include "HeadlessParts.h"
#include "JsonWriter.h"
#include "acquisition/BitmapFile.h"
#include "audio/PacedClockBackend.h"
#include "core/Errors.h"
#include "session/Session.h"
#include "platform/PlotSeries.h"

namespace earsight {

namespace {

// The ranges and defaults quoted here are repeated in AnalyseOptions and in Read, so a change to
// one has to be made in all three.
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
    "still printed), 2 bad usage or an unreadable image.\n";

// The initial values are the defaults for options left off the command line, since Read writes
// only the fields whose option is present.
struct AnalyseOptions {
  QString image;
  int mode = 3;
  int left = 65535;
  int right = 65535;
  int currentBand = 1;
};

// Fills options from a parsed command line; returns an error text for bad usage.
QString Read(const CommandLine& line, AnalyseOptions& options) {
  // Every occurrence of a repeated option is checked, so one bad value is refused even when
  // another is good. A returned error may leave options partly filled, which does not matter
  // because the caller then exits.
  const QStringList positional = line.Positional();
  if (positional.size() > 1) return QStringLiteral("unexpected argument '%1'").arg(positional[1]);
  for (const QString& value : line.Values("mode"))
    if (!ParseInt(value, -1, 3, options.mode)) return QStringLiteral("--mode takes -1, 0, 1, 2 or 3, not '%1'").arg(value);
  for (const QString& value : line.Values("volume")) {
    // "100,200" splits into two levels, while "100" gives one and "1,2,3" gives three, and both of
    // those are refused.
    const QStringList levels = value.split(QLatin1Char(','));
    if (levels.size() != 2 || !ParseInt(levels[0], 0, 65535, options.left) ||
        !ParseInt(levels[1], 0, 65535, options.right))
      return QStringLiteral("--volume takes two levels L,R of 0..65535, not '%1'").arg(value);
  }
  for (const QString& value : line.Values("current-band"))
    if (!ParseInt(value, 1, 7, options.currentBand))
      return QStringLiteral("--current-band takes a band 1..7, not '%1'").arg(value);
  if (positional.isEmpty()) return QStringLiteral("no image given");
  options.image = positional.first();
  // The null string means success; the caller tests for an empty text.
  return QString();
}

// A profile as its chart shows it; empty when the pass did not make it.
void WriteProfile(JsonWriter& json, const ChartProfile& profile, bool made) {
  // The array is opened and closed whatever made says, so a chart that was not computed prints as
  // [] and its key stays present.
  json.BeginArray();
  for (int32_t x = 0; made && x < profile.count; ++x) json.BeginArray().Number(x).Number(profile.value[x]).End();
  json.End();
}

// Each band's extremes as the chart marks them: (MaxCol, k), then (MinCol, k),
// in the chart's order of x.
void WriteMarks(JsonWriter& json, const std::vector<std::pair<int32_t, BandExtreme>>& marks) {
  // Going through PlotSeries gives the points the order of the chart: for band 4 with MaxCol 200
  // and MinCol 50, (200, 4) is appended first but (50, 4) is printed first.
  PlotSeries series;
  for (const auto& [k, extreme] : marks) {
    series.Append(extreme.MaxCol, k);
    series.Append(extreme.MinCol, k);
  }
  json.BeginArray();
  for (const QPointF& p : series.Points()) json.BeginArray().Number(p.x()).Number(p.y()).End();
  json.End();
}

// Builds the whole JSON text from the session as the pass left it, plus the cues and marks
// gathered from its signals. marks is taken by value because mode 2 replaces it below.
std::string Report(const Session& session, int mode, const QString& error, const std::vector<BirdBand>& birds,
                   std::vector<std::pair<int32_t, BandExtreme>> marks) {
  const Unit1State& unit = session.unit();
  const AnalysisResult& result = session.LastResult();
  JsonWriter json(JsonWriter::Layout::OnLines);
  json.Key("MaxX").Integer(unit.MaxX);
  json.Key("MaxY").Integer(unit.MaxY);
  json.Key("mode").Integer(mode);
  json.Key("error");
  // A null string stands for a pass without an error, so an error whose text is empty but not null
  // still prints as a string. The exit status uses the same test.
  if (error.isNull()) json.Null();
  else json.String(error);
  WriteProfile(json.Key("Series1"), result.brightnessProfile, result.Completed(AnalysisStep::BrightnessProfile));
  WriteProfile(json.Key("Series2"), result.gradientProfile, result.Completed(AnalysisStep::Gradient));
  WriteProfile(json.Key("Series3"), result.bandProfile, result.Completed(AnalysisStep::BandProfile));
  // Mode 2 marks band 4; the sweep of mode 3 marks each band it starts.
  if (mode == 2 && result.Completed(AnalysisStep::BandExtremes)) marks = {{4, result.extremes[4]}};
  WriteMarks(json.Key("Series4"), marks);
  // Both conditions are needed: the other modes make no half means, and a pass that failed earlier
  // leaves the fields without values of its own.
  const bool halves = (mode == 0 || mode == 1) && result.Completed(AnalysisStep::HalfMeans);
  json.Key("LeftMean");
  if (halves) json.Number(result.LeftMean);
  else json.Null();
  json.Key("RightMean");
  if (halves) json.Number(result.RightMean);
  else json.Null();
  const bool bands = mode == 2 || mode == 3;
  json.Key("BandHeight");
  if (bands) json.Integer(result.BandHeight);
  else json.Null();
  json.Key("Bands");
  if (bands) {
    json.BeginArray(JsonWriter::Layout::OnLines);
    // The grid has the column as its first index and the band as its second. The loops swap them
    // so that each printed line is one band, 1 to 7, with MaxX + 1 values.
    for (int k = 1; k <= 7; ++k) {
      json.BeginArray();
      for (int x = 0; x <= unit.MaxX; ++x) json.Number((*result.Bands)[x][k]);
      json.End();
    }
    json.End();
  } else {
    json.Null();
  }
  // Volume, scroll bar and current band are read after the pass, so they show what it changed and
  // not the options that were given.
  json.Key("volume").BeginArray().Integer(session.volume().Left()).Integer(session.volume().Right()).End();
  json.Key("ScrollBar1").Integer(session.panel().ScrollBar1.Position());
  json.Key("CurrentBand").Integer(session.reduction().CurrentBand);
  json.Key("birds").BeginArray(JsonWriter::Layout::OnLines);
  for (const BirdBand& band : birds) WriteBirdBand(json, band);
  json.End();
  return json.Finish();
}

}  // namespace

// Parses the arguments, sets up a session without capture device or sound, feeds it the image and
// prints the report. Everything that can be refused as bad usage or an unreadable image is dealt
// with before the pass, so status 2 comes without JSON and status 1 with it.
int RunAnalyse(const QStringList& args) {
  CommandLine line({"mode=", "volume=", "current-band=", "h", "help"});
  const std::optional<UsageError> misuse = line.Parse(args);
  // Help is tested before misuse, so asking for it succeeds even next to a bad argument.
  if (line.WantsHelp()) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  AnalyseOptions options;
  // Read runs only on a line that parsed, and the first problem found is the one reported.
  const QString usageError = misuse ? misuse->message : Read(line, options);
  if (!usageError.isEmpty()) {
    // Messages go to stderr so that stdout carries nothing but the JSON.
    std::fprintf(stderr, "earsight analyse: %s\nTry 'earsight analyse --help'.\n", qPrintable(usageError));
    return 2;
  }

  // These three are declared before the Session that is given their addresses, so they are
  // destroyed after it.
  StderrMessages messages;
  FallbackDriver noCapture;  // the image is the frame
  PacedClockBackend silent;  // the sweep computes its pulses but plays nothing
  SessionOptions sessionOptions;
  sessionOptions.messages = &messages;
  sessionOptions.driver = &noCapture;
  sessionOptions.audioBackend = &silent;
  Session session(sessionOptions);
  std::vector<BirdBand> birds;
  // Both signals have to be connected before AnalyseFrame, since cues and bands announced during
  // the pass are not kept for a later listener. One cue may carry several bands, and they are
  // appended in the order they arrive.
  QObject::connect(&session, &Session::cueIssued,
                   [&birds](const IssuedCue& cue) { birds.insert(birds.end(), cue.bands.begin(), cue.bands.end()); });
  std::vector<std::pair<int32_t, BandExtreme>> marks;
  QObject::connect(&session, &Session::sweepBandStarted,
                   [&marks](int32_t k, const BandExtreme& extreme) { marks.emplace_back(k, extreme); });
  // The user's volume: a tram mode's balance splits its level, as in the windows.
  session.balance().SetUserVolume(static_cast<uint16_t>(options.left), static_cast<uint16_t>(options.right));
  session.reduction().CurrentBand = options.currentBand;
  session.SetMode(ModeFromIndex(options.mode));
  try {
    // Loaded outside the try block of the pass, because an unreadable image is bad input with
    // status 2, whereas an error in the pass still gets its report.
    session.unit().FrameBitmap = LoadBitmapFile(options.image);
  } catch (const AppError& e) {
    std::fprintf(stderr, "earsight analyse: %s\n", e.what());
    return 2;
  }
  // Set only after the load has succeeded, so the flag does not announce a bitmap that is not
  // there.
  session.unit().FrameBitmapCreated = true;

  QString error;
  // Pixels are read out before the analysis that uses them. An exception from either call becomes
  // the error text, and the report below is still printed with whatever was finished.
  try {
    session.LoadPixels();
    // AppError is caught ahead of the general case because it carries its message as a QString,
    // which needs no conversion from the local 8-bit encoding.
    session.AnalyseFrame();
  } catch (const AppError& e) {
    error = e.Message();
  } catch (const std::exception& e) {
    error = QString::fromLocal8Bit(e.what());
  }
  const std::string report = Report(session, ModeIndex(session.Mode()), error, birds, marks);
  // Written by length in one call, so the output does not depend on a terminating zero.
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  return error.isNull() ? 0 : 1;
}

}  // namespace earsight
