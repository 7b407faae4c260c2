#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AcquisitionSteps.h"
#include "FramePass.h"
#include "SessionState.h"
#include "SoundOutput.h"
#include "acquisition/FrameGrabber.h"
#include "acquisition/MainPanel.h"
#include "acquisition/Snapshots.h"
#include "acquisition/Unit1State.h"
#include "analysis/Reduction.h"
#include "cue/Balance.h"
#include "cue/BirdSweep.h"
#include "cue/CuePreparation.h"
#include "cue/ReductionState.h"
#include "platform/CaptureDriver.h"

namespace earsight {

// A cue as it left: the balance written in a tram mode, or a bird sweep queued.
struct IssuedCue {
  enum class Kind { Balance, Sweep };
  Kind kind = Kind::Balance;
  int balance = 0;                 // ScrollBar1 after the balance was written
  uint16_t left = 0, right = 0;    // the output volume after it
  std::vector<BirdBand> bands;     // a sweep's bands played, up to an error that ended it
};

// The way from a frame to its cue: the grab, the frame's pixels, the analysis
// and the cue stage, which steers the balance and plays the sweeps on the
// sound output. Each step as the acquisition cycle calls it, in the session's
// mode; what they made is told through the signals.
class FramePipeline : public QObject, public AcquisitionSteps {
  Q_OBJECT

 public:
  FramePipeline(CaptureDriver& driver, const QString& snapshotDir, Balance& balance, SoundOutput& sound,
                MainPanel& panel, const SessionState& state, QObject* parent = nullptr);
  ~FramePipeline() override;

  void GrabFrame() override;
  void SaveSnapshot() override;
  void LoadPixels() override;
  void AnalyseFrame() override;
  void PrepareCue(CueLength length) override;
  void StopTramSound() override;

  // The frame and what was found in it.
  Unit1State& frame() { return *unit_; }
  const Unit1State& frame() const { return *unit_; }
  const GrabOrigin& LastGrab() const { return grabber_.LastGrab(); }
  const AnalysisResult& LastResult() const { return analysis_.Result(); }
  // The band the next sweep starts from (after an error, the one it ended in).
  int CurrentBand() const { return reduction_.CurrentBand; }
  void SetCurrentBand(int band) { reduction_.CurrentBand = band; }

  // While hold says so, the sweeps that fall due are skipped (sweepSkipped).
  void SetSweepHold(std::function<bool()> hold) { sweepHold_ = std::move(hold); }
  int64_t SweepsSkipped() const { return sweepsSkipped_; }

 signals:
  void frameGrabbed();
  void frameAnalysed(const earsight::AnalysisResult& result);
  void sweepBandStarted(int32_t band, const earsight::BandExtreme& extreme);
  void cueSoundQueued();
  void cueIssued(const earsight::IssuedCue& cue);
  void snapshotSaved(const QString& path);
  void sweepBegan();
  void sweepSkipped();

 private:
  void RunSweep(const AnalysisResult& result);

  const SessionState& state_;
  Balance& balance_;
  SoundOutput& sound_;
  MainPanel& panel_;  // its canvas shows the frame, its bar the balance
  std::unique_ptr<Unit1State> unit_;  // the grids are large: on the heap
  ReductionState reduction_;
  SnapshotFolder folder_;
  FrameGrabber grabber_;
  Reduction analysis_;
  FramePass pass_;
  CuePreparation cue_;
  BirdSweep birds_;
  std::vector<BirdBand> sweepBands_;
  bool firstPulseQueued_ = false;
  std::function<bool()> sweepHold_;
  int64_t sweepsSkipped_ = 0;
};

}  // namespace earsight
