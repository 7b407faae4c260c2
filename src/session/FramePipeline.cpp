/*
 * Carries a frame from grab to cue and reports each stage by signal. AnalyseFrame runs the pass,
 * whose cue stage calls back into RunSweep for a bird sweep; for a result with tram weights,
 * AnalyseFrame reports the balance itself afterwards. The grabber, pixel loading and analysis
 * share one Unit1State, so a frame must be grabbed or set before its pixels are loaded and
 * analysed.
 */
#include "FramePipeline.h"

#include "acquisition/PixelReadout.h"

namespace earsight {

FramePipeline::FramePipeline(CaptureDriver& driver, const QString& snapshotDir, Balance& balance, SoundOutput& sound,
                             MainPanel& panel, const SessionState& state, QObject* parent)
    : QObject(parent),
      state_(state),
      balance_(balance),
      sound_(sound),
      panel_(panel),
      unit_(std::make_unique<Unit1State>()),
      folder_(snapshotDir.isEmpty() ? SnapshotFolder::DefaultPath() : snapshotDir),
      grabber_(*unit_, driver, folder_),
      analysis_(*unit_),
      pass_(analysis_, balance_),
      cue_(sound.generatorPanel(), sound.tram(), [&sound] { sound.OpenAudio(); }),
      birds_(reduction_, balance_, sound.generatorPanel(),
             BirdSweep::Output{[&sound] { return sound.AudioOpen(); },
                               [this] { cue_.PrepareCue(ModeIndex(AnalysisMode::Birds), CueLength::Once); },
                               [this] {
                                 // A pulse the device refused left no sound.
                                 if (!sound_.TogglePlayback() || firstPulseQueued_) return;
                                 // Set only by an accepted pulse: if the first is refused and the
                                 // second accepted, the signal comes with the second, and later
                                 // pulses stay silent.
                                 firstPulseQueued_ = true;
                                 emit cueSoundQueued();
                               }}) {
  birds_.bandStarted.Add([this](int32_t k, const BandExtreme& extreme) { emit sweepBandStarted(k, extreme); });
  birds_.bandPlayed.Add([this](const BirdBand& band) { sweepBands_.push_back(band); });
  sweepBands_.reserve(7);
  pass_.analysed.Add([this](const AnalysisResult& result) { emit frameAnalysed(result); });
  pass_.cues().BirdSweep = [this](const AnalysisResult& result) { RunSweep(result); };
}

FramePipeline::~FramePipeline() = default;

void FramePipeline::GrabFrame() {
  emit frameGrabbed();
  grabber_.GrabFrame();
}

void FramePipeline::SaveSnapshot() {
  grabber_.SaveSnapshot();
  emit snapshotSaved(grabber_.LastSnapshot());
}

void FramePipeline::LoadPixels() { earsight::LoadPixels(*unit_, panel_.canvas); }

void FramePipeline::AnalyseFrame() {
  pass_.Run(ModeIndex(state_.mode));
  const AnalysisResult& result = analysis_.Result();
  // A failed pass has already thrown out of Run, so this point is reached only after cueing; the
  // bar and volume read below therefore hold the new balance.
  if (!result.tramWeights) return;
  emit cueSoundQueued();
  IssuedCue cue;
  cue.balance = panel_.ScrollBar1.Position();
  const WaveVolume& volume = sound_.volume();
  cue.left = volume.Left();
  cue.right = volume.Right();
  emit cueIssued(cue);
}

void FramePipeline::PrepareCue(CueLength length) { cue_.PrepareCue(ModeIndex(state_.mode), length); }
void FramePipeline::StopTramSound() { cue_.StopTramSound(); }

void FramePipeline::RunSweep(const AnalysisResult& result) {
  // Checked before anything is reset, so a skipped sweep leaves the waiting pulses and the
  // recorded bands as they were.
  if (sweepHold_ && sweepHold_()) {
    ++sweepsSkipped_;
    emit sweepSkipped();
    return;
  }
  emit sweepBegan();  // the pulses play on after the sweep returns
  sweepBands_.clear();
  firstPulseQueued_ = false;
  sound_.DropWaitingPulses();  // a newer frame: its sweep replaces what is left of the last one
  const auto issue = [this] {
    IssuedCue cue;
    cue.kind = IssuedCue::Kind::Sweep;
    cue.bands = sweepBands_;
    emit cueIssued(cue);
    sound_.WatchPulses();
  };
  try {
    birds_.Run(result);
  } catch (...) {
    // Bands played before the error are still reported, and their pulses watched, before it goes
    // on to the caller.
    issue();
    throw;
  }
  issue();
}

}  // namespace earsight
