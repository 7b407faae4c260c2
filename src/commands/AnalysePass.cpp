/*
 * Runs one analysis pass in a session of its own and turns what the pass left behind into a JSON
 * object. AnalyseFrameBitmap sets up the session, gathers bird bands and band marks from its
 * signals while the pass runs, and then hands both to Report, which reads the rest from the
 * session. An error ends the pass but not the report: its text goes into the JSON beside the
 * results. Profiles and half means are written only when the result records their step as
 * completed.
 */
#include "AnalysePass.h"

#include <exception>
#include <utility>
#include <vector>

#include "JsonWriter.h"
#include "audio/PacedClockBackend.h"
#include "core/Errors.h"
#include "platform/FallbackDriver.h"
#include "platform/PlotSeries.h"
#include "platform/StderrMessages.h"
#include "session/Session.h"

namespace earsight {

namespace {

// A profile as its chart shows it; empty when the pass did not make it.
void WriteProfile(JsonWriter& json, const ChartProfile& profile, bool made) {
  // The array is opened and closed even when the step did not run, so the key then holds [] and
  // not null. A profile of 5, 0, 2 is written as [[0,5],[1,0],[2,2]].
  json.BeginArray();
  for (int32_t x = 0; made && x < profile.count; ++x) json.BeginArray().Number(x).Number(profile.value[x]).End();
  json.End();
}

// Each band's extremes as the chart marks them: (MaxCol, k), then (MinCol, k),
// in the chart's order of x.
void WriteMarks(JsonWriter& json, const std::vector<std::pair<int32_t, BandExtreme>>& marks) {
  // The points pass through a PlotSeries because the order written is that of its Points(), not
  // the order of the bands in marks. A band 4 with MaxCol 120 and MinCol 30 contributes (120,4)
  // and (30,4).
  PlotSeries series;
  for (const auto& [k, extreme] : marks) {
    series.Append(extreme.MaxCol, k);
    series.Append(extreme.MinCol, k);
  }
  json.BeginArray();
  for (const QPointF& p : series.Points()) json.BeginArray().Number(p.x()).Number(p.y()).End();
  json.End();
}

// Called after the pass, whether it completed or not. marks is taken by value because mode 2
// replaces it with a mark of its own.
std::string Report(const Session& session, int mode, const QString& error, const std::vector<BirdBand>& birds,
                   std::vector<std::pair<int32_t, BandExtreme>> marks) {
  const Unit1State& unit = session.frames().frame();
  const AnalysisResult& result = session.frames().LastResult();
  JsonWriter json(JsonWriter::Layout::OnLines);
  json.Key("MaxX").Integer(unit.MaxX);
  json.Key("MaxY").Integer(unit.MaxY);
  json.Key("mode").Integer(mode);
  json.Key("error");
  // A null string, not merely an empty one, stands for no error; AnalyseFrameBitmap uses the same
  // test for failed.
  if (error.isNull()) json.Null();
  else json.String(error);
  WriteProfile(json.Key("Series1"), result.brightnessProfile, result.Completed(AnalysisStep::BrightnessProfile));
  WriteProfile(json.Key("Series2"), result.gradientProfile, result.Completed(AnalysisStep::Gradient));
  WriteProfile(json.Key("Series3"), result.bandProfile, result.Completed(AnalysisStep::BandProfile));
  // Mode 2 marks band 4; the sweep of mode 3 marks each band it starts.
  if (mode == 2 && result.Completed(AnalysisStep::BandExtremes)) marks = {{4, result.extremes[4]}};
  WriteMarks(json.Key("Series4"), marks);
  // Both conditions are needed: in modes 0 and 1 a pass that ended before the half means has none
  // to show, and both keys are then null.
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
    // Bands count from 1 and the storage is indexed by column first, so each row written walks the
    // first index. A MaxX of 351 gives seven arrays of 352 numbers.
    for (int k = 1; k <= 7; ++k) {
      json.BeginArray();
      for (int x = 0; x <= unit.MaxX; ++x) json.Number((*result.Bands)[x][k]);
      json.End();
    }
    json.End();
  } else {
    json.Null();
  }
  // Volume, scroll bar and current band are read back from the session after the pass, so they may
  // differ from the settings it started with.
  const WaveVolume& volume = session.sound().volume();
  json.Key("volume").BeginArray().Integer(volume.Left()).Integer(volume.Right()).End();
  json.Key("ScrollBar1").Integer(session.panel().ScrollBar1.Position());
  json.Key("CurrentBand").Integer(session.frames().CurrentBand());
  json.Key("birds").BeginArray(JsonWriter::Layout::OnLines);
  for (const BirdBand& band : birds) WriteBirdBand(json, band);
  json.End();
  return json.Finish();
}

}  // namespace

AnalyseReport AnalyseFrameBitmap(const QImage& frame, const AnalyseSettings& settings) {
  // The session gets plain pointers to these three objects. They are declared before it so that
  // they are destroyed after it; keep that order.
  StderrMessages messages;
  FallbackDriver noCapture;  // the image is the frame
  PacedClockBackend silent;  // the sweep computes its pulses but plays nothing
  SessionOptions sessionOptions;
  sessionOptions.messages = &messages;
  sessionOptions.driver = &noCapture;
  sessionOptions.audioBackend = &silent;
  Session session(sessionOptions);
  std::vector<BirdBand> birds;
  // A connection to a lambda without a context object is direct: it runs inside the emit. Both
  // lists are therefore filled by the time AnalyseStill returns, with no event loop needed.
  QObject::connect(&session, &Session::cueIssued,
                   [&birds](const IssuedCue& cue) { birds.insert(birds.end(), cue.bands.begin(), cue.bands.end()); });
  std::vector<std::pair<int32_t, BandExtreme>> marks;
  QObject::connect(&session, &Session::sweepBandStarted,
                   [&marks](int32_t k, const BandExtreme& extreme) { marks.emplace_back(k, extreme); });
  // The user's volume: a tram mode's balance splits its level, as in the windows.
  session.SetUserVolume(static_cast<uint16_t>(settings.left), static_cast<uint16_t>(settings.right));
  // Volume, band and mode must all be set before AnalyseStill, which does the whole pass in one
  // call.
  session.SetCurrentBand(settings.currentBand);
  session.SetMode(ModeFromIndex(settings.mode));

  QString error;
  try {
    session.AnalyseStill(frame);
  } catch (const AppError& e) {
    // AppError is caught first for its own QString text. For other standard exceptions the bytes
    // of what() are read in the local encoding.
    error = e.Message();
  } catch (const std::exception& e) {
    error = QString::fromLocal8Bit(e.what());
  }
  // The mode reported is the one the session holds after the pass, not the number asked for.
  return {Report(session, ModeIndex(session.Mode()), error, birds, std::move(marks)), !error.isNull()};
}

}  // namespace earsight
