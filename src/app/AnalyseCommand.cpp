// earsight analyse IMAGE [--mode N] [--volume L,R] [--current-band K]
//
// One analysis pass of the program on one image, headless, reported as JSON on
// stdout: the image is loaded as the frame bitmap (as the fallback frame is),
// read out, and analysed in the chosen mode with the chosen output volume. The
// user's settings are neither read nor written.
#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "Commands.h"
#include "Program.h"
#include "acquisition/BitmapFile.h"
#include "generator/SilentWaveOutDevice.h"
#include "core/Errors.h"
#include "platform/MessageSink.h"
#include "platform/PlotSeries.h"

namespace earsight {

namespace {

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

struct AnalyseOptions {
  QString image;
  int mode = 3;
  int left = 65535;
  int right = 65535;
  int currentBand = 1;
};

// Fills options from the arguments; returns an error text for bad usage.
QString Parse(const QStringList& args, AnalyseOptions& options) {
  for (int i = 0; i < args.size(); ++i) {
    QString name = args[i];
    QString value;
    const bool isOption = name.startsWith(QLatin1String("--"));
    if (isOption) {
      const qsizetype equals = name.indexOf(QLatin1Char('='));
      if (equals >= 0) {
        value = name.mid(equals + 1);
        name = name.left(equals);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return QStringLiteral("option %1 needs a value").arg(name);
      }
    }
    if (!isOption) {
      if (!options.image.isEmpty()) return QStringLiteral("unexpected argument '%1'").arg(name);
      options.image = name;
    } else if (name == QLatin1String("--mode")) {
      if (!ParseInt(value, -1, 3, options.mode)) return QStringLiteral("--mode takes -1, 0, 1, 2 or 3, not '%1'").arg(value);
    } else if (name == QLatin1String("--volume")) {
      const QStringList levels = value.split(QLatin1Char(','));
      if (levels.size() != 2 || !ParseInt(levels[0], 0, 65535, options.left) ||
          !ParseInt(levels[1], 0, 65535, options.right))
        return QStringLiteral("--volume takes two levels L,R of 0..65535, not '%1'").arg(value);
    } else if (name == QLatin1String("--current-band")) {
      if (!ParseInt(value, 1, 7, options.currentBand))
        return QStringLiteral("--current-band takes a band 1..7, not '%1'").arg(value);
    } else {
      return QStringLiteral("unknown option '%1'").arg(name);
    }
  }
  if (options.image.isEmpty()) return QStringLiteral("no image given");
  return QString();
}

// Messages the program would show in boxes go to stderr.
class StderrMessages : public MessageSink {
 public:
  void ShowError(const QString& message) override { std::fprintf(stderr, "earsight: %s\n", qPrintable(message)); }
  void ShowMessage(const QString& message) override { ShowError(message); }
};

// Builds the JSON text; doubles in the shortest form that reads back the same.
class Json {
 public:
  Json& Raw(std::string_view text) {
    out_ += text;
    return *this;
  }
  Json& Key(const char* name) {
    out_ += first_ ? "{\n  \"" : ",\n  \"";
    first_ = false;
    out_ += name;
    out_ += "\": ";
    return *this;
  }
  Json& Number(double value) {
    if (!std::isfinite(value)) return Raw("null");  // JSON has no infinities; none are expected
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
    return *this;
  }
  Json& Integer(long long value) { return Raw(std::to_string(value)); }
  Json& String(const QString& text) {
    out_ += '"';
    for (const char c : text.toStdString()) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += c;
      } else if (byte < 0x20) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", byte);
        out_ += escape;
      } else {
        out_ += c;
      }
    }
    out_ += '"';
    return *this;
  }
  Json& Point(double x, double y, bool first) {
    return Raw(first ? "[" : ", [").Number(x).Raw(", ").Number(y).Raw("]");
  }
  // A profile as its chart shows it; empty when the pass did not make it.
  Json& Points(const ChartProfile& profile, bool made) {
    Raw("[");
    for (int32_t x = 0; made && x < profile.count; ++x) Point(x, profile.value[x], x == 0);
    return Raw("]");
  }
  // Each band's extremes as the chart marks them: (MaxCol, k), then (MinCol, k),
  // in the chart's order of x.
  Json& Marks(const std::vector<std::pair<int32_t, BandExtreme>>& marks) {
    PlotSeries series;
    for (const auto& [k, extreme] : marks) {
      series.Append(extreme.MaxCol, k);
      series.Append(extreme.MinCol, k);
    }
    Raw("[");
    for (qsizetype i = 0; i < series.Count(); ++i) Point(series.Points()[i].x(), series.Points()[i].y(), i == 0);
    return Raw("]");
  }
  std::string Finish() { return out_ + "\n}\n"; }

 private:
  std::string out_;
  bool first_ = true;
};

std::string Report(const Program& program, int mode, const QString& error, const std::vector<BirdBand>& birds,
                   std::vector<std::pair<int32_t, BandExtreme>> marks) {
  const Unit1State& unit = *program.unit;
  const AnalysisResult& result = program.analysis->Result();
  Json json;
  json.Key("MaxX").Integer(unit.MaxX);
  json.Key("MaxY").Integer(unit.MaxY);
  json.Key("mode").Integer(mode);
  json.Key("error");
  if (error.isNull()) json.Raw("null");
  else json.String(error);
  json.Key("Series1").Points(result.brightnessProfile, result.Completed(AnalysisStep::BrightnessProfile));
  json.Key("Series2").Points(result.gradientProfile, result.Completed(AnalysisStep::Gradient));
  json.Key("Series3").Points(result.bandProfile, result.Completed(AnalysisStep::BandProfile));
  // Mode 2 marks band 4; the sweep of mode 3 marks each band it starts.
  if (mode == 2 && result.Completed(AnalysisStep::BandExtremes)) marks = {{4, result.extremes[4]}};
  json.Key("Series4").Marks(marks);
  const bool halves = (mode == 0 || mode == 1) && result.Completed(AnalysisStep::HalfMeans);
  json.Key("LeftMean");
  if (halves) json.Number(result.LeftMean);
  else json.Raw("null");
  json.Key("RightMean");
  if (halves) json.Number(result.RightMean);
  else json.Raw("null");
  const bool bands = mode == 2 || mode == 3;
  json.Key("BandHeight");
  if (bands) json.Integer(result.BandHeight);
  else json.Raw("null");
  json.Key("Bands");
  if (bands) {
    json.Raw("[");
    for (int k = 1; k <= 7; ++k) {
      json.Raw(k == 1 ? "\n    [" : ",\n    [");
      for (int x = 0; x <= unit.MaxX; ++x) {
        if (x > 0) json.Raw(", ");
        json.Number((*result.Bands)[x][k]);
      }
      json.Raw("]");
    }
    json.Raw("\n  ]");
  } else {
    json.Raw("null");
  }
  json.Key("volume").Raw("[").Integer(program.volume.Left()).Raw(", ").Integer(program.volume.Right()).Raw("]");
  json.Key("ScrollBar1").Integer(program.panel.ScrollBar1.Position());
  json.Key("CurrentBand").Integer(program.reduction.CurrentBand);
  json.Key("birds").Raw("[");
  for (size_t i = 0; i < birds.size(); ++i) {
    const BirdBand& b = birds[i];
    json.Raw(i == 0 ? "\n    {" : ",\n    {");
    const std::pair<const char*, int32_t> fields[] = {
        {"band", b.band},       {"MaxCol", b.MaxCol},   {"MinCol", b.MinCol},   {"L1", b.L1},
        {"R1", b.R1},           {"L2", b.L2},           {"R2", b.R2},           {"se1LLev", b.se1LLev},
        {"se1RLev", b.se1RLev}, {"se2LLev", b.se2LLev}, {"se2RLev", b.se2RLev}, {"seLfreq", b.seLfreq},
        {"seRfreq", b.seRfreq}};
    for (size_t f = 0; f < std::size(fields); ++f) {
      json.Raw(f == 0 ? "\"" : ", \"").Raw(fields[f].first).Raw("\": ").Integer(fields[f].second);
    }
    json.Raw("}");
  }
  json.Raw(birds.empty() ? "]" : "\n  ]");
  return json.Finish();
}

}  // namespace

int RunAnalyse(const QStringList& args) {
  if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  AnalyseOptions options;
  const QString usageError = Parse(args, options);
  if (!usageError.isEmpty()) {
    std::fprintf(stderr, "earsight analyse: %s\nTry 'earsight analyse --help'.\n", qPrintable(usageError));
    return 2;
  }

  StderrMessages messages;
  ProgramOptions programOptions;
  programOptions.persistentVolume = false;
  programOptions.messages = &messages;
  SilentWaveOutDevice silent;  // the sweep computes its pulses but plays nothing
  programOptions.waveOut = &silent;
  Program program(programOptions);
  std::vector<BirdBand> birds;
  program.birds->bandPlayed.Add([&birds](const BirdBand& band) { birds.push_back(band); });
  std::vector<std::pair<int32_t, BandExtreme>> marks;
  program.birds->bandStarted.Add([&marks](int32_t k, const BandExtreme& extreme) { marks.emplace_back(k, extreme); });
  program.volume.SetWord(static_cast<uint32_t>(options.left) | static_cast<uint32_t>(options.right) << 16);
  program.reduction.CurrentBand = options.currentBand;
  program.panel.ComboBox1.SetItemIndex(options.mode);
  try {
    program.unit->FrameBitmap = LoadBitmapFile(options.image);
  } catch (const AppError& e) {
    std::fprintf(stderr, "earsight analyse: %s\n", e.what());
    return 2;
  }
  program.unit->FrameBitmapCreated = true;

  QString error;
  try {
    program.LoadPixels();
    program.AnalyseFrame();
  } catch (const AppError& e) {
    error = e.Message();
  } catch (const std::exception& e) {
    error = QString::fromLocal8Bit(e.what());
  }
  const std::string report = Report(program, program.panel.AnalysisMode(), error, birds, marks);
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  return error.isNull() ? 0 : 1;
}

}  // namespace earsight
