#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CaptureSource.h"
#include "platform/CaptureDriver.h"
#include "platform/FramePreview.h"

namespace earsight {

// Capture driver over GStreamer. Each connection runs one pipeline (see
// SourcePipeline) whose appsink keeps only the newest frame, already 352 x 288;
// a grab takes that frame. Only a connection's first grab may have to wait for
// its first frame; the caller is told when that frame came (AwaitFirstFrame),
// and a grab itself never waits. A source of any kind that fails, ends or goes quiet is told once
// (sourceLost); the grabs then return 0, so the caller falls back to its file.
// It is tried again after a short pause, each try given staleFrameMs to bring
// its first frame, and told again when its frames come back (sourceRecovered):
// a source that returns is seen within a second or two. A video plays again
// from its start; after its first end is told, it loops without news. Only a source that
// can never work (a pipeline that cannot be made, no GStreamer) is left ended.
// A reason is told in the program's words where the cause is known (a server
// that refuses, redirects in a loop, breaks the connection; see SourceFailure).
// Each try's pipeline is started and taken down off this thread and gives
// back all it took; the driver's end waits for that only briefly.
class GstCaptureDriver : public QObject, public CaptureDriver {
  Q_OBJECT
 public:
  enum class SourceState {
    Disconnected,
    Starting,  // connected, no frame yet
    Live,      // frames come
    Lost,      // failed, ended or quiet; tried again after a pause
    Ended,     // a source that can never work, or no camera at all
  };

  // Why a source was lost, as told last (NoPicture: nothing came for staleFrameMs).
  using LossCause = SourceLossCause;

  explicit GstCaptureDriver(CaptureSource source);
  ~GstCaptureDriver() override;

  bool CreateWindow() override;
  void DestroyWindow() override;
  void Connect(int driver) override;
  void Disconnect() override;
  int Grab() override;
  int Copy() override;
  bool TakeFrame(QImage& frame) override;
  std::optional<double> GrabbedFrameAgeMs() const override { return grabbedAgeMs_; }
  bool GrabWouldWait() const override;
  void AwaitFirstFrame(std::function<void()> ready) override;

  // Where the live frames are shown between CreateWindow and DestroyWindow;
  // none (headless) shows them nowhere.
  void SetPreview(FramePreview* preview) { preview_ = preview; }
  // Takes effect at the next Connect.
  void SetSource(CaptureSource source) { source_ = std::move(source); }
  const CaptureSource& Source() const { return source_; }
  SourceState State() const { return state_; }
  LossCause LastLossCause() const { return lossCause_; }
  // Frames the connection's current pipeline has delivered, and the number
  // (counted from 1) of the frame the last grab took.
  uint64_t FramesArrived() const;
  uint64_t GrabbedFrameNumber() const { return grabbedNumber_; }

  // How long AwaitFirstFrame waits for the first frame.
  int firstFrameTimeoutMs = 3000;
  // A source that has sent nothing for this long counts as gone; a try to
  // bring one back has as long to bring its first frame.
  int staleFrameMs = 2000;
  // The pause between tries to bring a lost source back: short, since a phone
  // or a camera that comes back should be heard soon, and long enough that the
  // tries (a pipeline made and refused) cost a fraction of a percent of a core.
  static constexpr int kRetryPauseMs = 500;
  int retryPauseMs = kRetryPauseMs;
  // Pipelines made since the driver was, each try one; and those still being
  // taken down.
  uint64_t PipelinesMade() const { return streams_; }
  int PipelinesStopping() const;
  // How often the capture window shows the newest frame between grabs.
  static constexpr int kPreviewIntervalMs = 100;

 signals:
  // Once per loss: why ("the video ended", the source's error, ...).
  void sourceLost(const QString& why);
  void sourceRecovered();

 private:
  struct Stream;
  struct PipelineThreads;
  // What a pipeline's threads tell the driver's thread.
  struct News {
    enum class Kind { FirstFrame, Error, Ended } kind;
    QString why;  // for Error: in the program's words where the cause is known
  };

  Q_INVOKABLE void TakeNews();
  void StartStream();
  void StopStream();
  void OnFirstFrame(uint64_t stream);
  void OnStreamError(uint64_t stream, const QString& why);
  void OnStreamEnded(uint64_t stream);
  void Lose(LossCause cause, const QString& why, bool retry);
  void RetryLater();
  void CheckStale();
  // Tells the one waiting for the first frame, from the event loop: what it
  // then does may reconnect, which must not happen inside the news or the loss.
  void EndFirstFrameWait();
  // Takes the newest frame the pipeline delivered: its picture, number and arrival.
  bool TakeNewest(QImage& image, uint64_t& number, std::chrono::steady_clock::time_point& arrived);
  void ShowPreview();
  // The device path of the camera for this driver; empty, with the reason if one is worth telling, when none.
  QString CameraDevicePath(int driver, QString& problem) const;

  CaptureSource source_;
  int driverIndex_ = 0;
  FramePreview* preview_ = nullptr;
  std::unique_ptr<Stream> stream_;
  uint64_t streams_ = 0;  // pipelines made; tells old news from current
  SourceState state_ = SourceState::Disconnected;
  bool lossTold_ = false;
  bool videoLoops_ = false;  // the video's end was told and it played again
  LossCause lossCause_ = LossCause::Failed;
  // The connection's one wait for its first frame is over: a wait ended, or
  // a grab was made without one.
  bool firstFrameWaitOver_ = false;
  // Who waits for the connection's first frame, until it comes, the source
  // fails or firstFrameTimer_ runs out; each wait numbered, so that a call
  // already posted for an earlier one tells no later one.
  std::function<void()> firstFrameReady_;
  uint64_t firstFrameWaits_ = 0;
  QTimer firstFrameTimer_;
  std::chrono::steady_clock::time_point streamStarted_;
  QTimer retryTimer_;
  QTimer previewTimer_;
  uint64_t previewed_ = 0;
  QImage grabbed_;
  std::optional<double> grabbedAgeMs_;
  uint64_t grabbedNumber_ = 0;
  QImage handedOver_;
  bool hasHandover_ = false;
  // The pipelines' state changes, off this thread (a source's start or end may take a while).
  std::shared_ptr<PipelineThreads> pipelineThreads_;
};

}  // namespace earsight
