/*
 * Tests an exercise by running its frames through a private Session and listening to the cues that
 * come back. The constructor wires the session to a silent backend and stores each issued cue in
 * parts_. Check clears that slot, analyses a frame, and turns the cue into the share of sound on
 * the right. After the last frame it compares the shares with the expected answer and returns an
 * empty string or the reason for refusal.
 */
#include "CueCheck.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "audio/PacedClockBackend.h"
#include "core/Errors.h"
#include "platform/FallbackDriver.h"
#include "platform/MessageSink.h"
#include "session/Session.h"

namespace earsight {

namespace {

// Errors are the check's result, never a box.
class KeptMessages : public MessageSink {
 public:
  void ShowError(const QString& message) override { last = message; }
  void ShowMessage(const QString& message) override { last = message; }
  QString last;
};

// 0 is fully left and 1 fully right: levels 100 and 300 give 0.75. Silence gives 0.5 to avoid
// dividing by zero.
double ShareOf(int32_t left, int32_t right) {
  return left + right == 0 ? 0.5 : static_cast<double>(right) / (static_cast<double>(left) + right);
}

// A motion is heard when the sound moves this far across; standing still, it
// moves less than the still margin.
constexpr double kMotionShare = 0.15;
constexpr double kStillShare = 0.02;

}  // namespace

struct CueCheck::Parts {
  KeptMessages messages;
  FallbackDriver noCapture;  // the scene is the frame
  PacedClockBackend silent;  // the pulses are computed, nothing plays
  // Declared after the sink, driver and backend it points to, so that it is destroyed before them.
  std::unique_ptr<Session> session;
  std::optional<IssuedCue> cue;
};

CueCheck::CueCheck() : parts_(std::make_unique<Parts>()) {
  SessionOptions options;
  options.messages = &parts_->messages;
  options.driver = &parts_->noCapture;
  options.audioBackend = &parts_->silent;
  parts_->session = std::make_unique<Session>(options);
  // The balance splits the user's level: a level to split, the same on both sides.
  parts_->session->SetUserVolume(32767, 32767);
  // Check reads the cue as soon as AnalyseStill returns, so the signal has to arrive during that
  // call.
  QObject::connect(parts_->session.get(), &Session::cueIssued, [this](const IssuedCue& cue) { parts_->cue = cue; });
}

// Defined here because unique_ptr can delete Parts only where the type is complete.
CueCheck::~CueCheck() = default;

// With 3 places, a share of 0.75 gives floor(2.25) = 2, so place 3. The clamp keeps a share of
// exactly 1 in the last place.
int PlaceOfShare(double share, int places) {
  return std::clamp(static_cast<int>(std::floor(share * places)), 0, places - 1) + 1;
}

QString CueCheck::Check(const Exercise& exercise) {
  Session& session = *parts_->session;
  session.SetMode(exercise.mode);
  std::vector<double> shares;
  for (const QImage& frame : exercise.frames) {
    // Without the reset, a frame that gives no cue would be judged by the one before.
    parts_->cue.reset();
    session.SetCurrentBand(1);
    try {
      session.AnalyseStill(frame);
    } catch (const AppError& e) {
      return e.Message();
    } catch (const std::exception& e) {
      return QString::fromLocal8Bit(e.what());
    }
    if (!parts_->cue) return QStringLiteral("the scene gave no cue");
    const IssuedCue& cue = *parts_->cue;
    if (cue.kind == IssuedCue::Kind::Balance) {
      shares.push_back(ShareOf(cue.left, cue.right));
      continue;
    }
    const auto band = std::find_if(cue.bands.begin(), cue.bands.end(),
                                   [&](const BirdBand& played) { return played.band == exercise.band; });
    if (band == cue.bands.end()) return QStringLiteral("band %1 was not played").arg(exercise.band);
    if (std::abs(band->MaxCol - exercise.edgeColumn) > kEdgeTolerance)
      return QStringLiteral("band %1's pulse follows column %2, not %3").arg(exercise.band).arg(band->MaxCol).arg(exercise.edgeColumn);
    for (const BirdBand& other : cue.bands) {
      const bool heard = other.se1LLev + other.se1RLev + other.se2LLev + other.se2RLev > 0;
      if (other.band != exercise.band && heard) return QStringLiteral("band %1 sounds too").arg(other.band);
    }
    // Silence is ruled out before the share is taken, since ShareOf would report it as the centre.
    if (band->se1LLev + band->se1RLev == 0) return QStringLiteral("band %1 is silent").arg(exercise.band);
    shares.push_back(ShareOf(band->se1LLev, band->se1RLev));
  }
  if (shares.empty()) return QStringLiteral("the scene has no frame");
  switch (exercise.question) {
    case Question::Band:
      return QString();
    case Question::Place: {
      const int heard = PlaceOfShare(shares.back(), exercise.choices);
      return heard == exercise.answer ? QString() : QStringLiteral("heard at place %1 of %2").arg(heard).arg(exercise.choices);
    }
    case Question::Motion: {
      const double moved = shares.back() - shares.front();
      // A shift between the two margins, such as 0.08, becomes 0, which matches no answer, so an
      // unclear motion is refused.
      const int heard = moved >= kMotionShare ? 3 : moved <= -kMotionShare ? 1 : std::abs(moved) < kStillShare ? 2 : 0;
      return heard == exercise.answer ? QString() : QStringLiteral("the sound moved by %1").arg(moved);
    }
  }
  return QString();
}

}  // namespace earsight
