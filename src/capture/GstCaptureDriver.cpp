#include "GstCaptureDriver.h"

#include <dirent.h>
#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "Cameras.h"
#include "Gstreamer.h"
#include "SourceFailure.h"
#include "SourcePipeline.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace earsight {

namespace {

using Clock = std::chrono::steady_clock;

// The callbacks' data reaches the streaming threads under GLib's locks, which
// ThreadSanitizer cannot see: tell it that the hand-over orders them.
#if defined(__SANITIZE_THREAD__)
void HandOver(void* data) { __tsan_release(data); }
void TakeOver(void* data) { __tsan_acquire(data); }
#else
void HandOver(void*) {}
void TakeOver(void*) {}
#endif

// A callback's use of its data, from its start to its return: the data's
// release, on another thread once the pipeline is gone, comes after it, as
// GLib's reference counts order it where ThreadSanitizer cannot see.
class Borrowed {
 public:
  explicit Borrowed(void* data) : data_(data) { TakeOver(data_); }
  ~Borrowed() { HandOver(data_); }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;

 private:
  void* data_;
};

// The frame as the pipeline left it: 352 x 288 BGRx, which is Format_RGB32's
// byte order once the padding byte is made opaque.
QImage FrameImage(GstSample* sample) {
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoInfo info;
  if (caps == nullptr || buffer == nullptr || !gst_video_info_from_caps(&info, caps)) return {};
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return {};
  const int width = GST_VIDEO_FRAME_WIDTH(&frame), height = GST_VIDEO_FRAME_HEIGHT(&frame);
  const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    std::memcpy(line, pixels + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(width) * 4);
    for (int x = 0; x < width; ++x) line[x] |= 0xFF000000u;
  }
  gst_video_frame_unmap(&frame);
  return image;
}

// A try needs file handles for its bus, its threads' wake-ups, its sockets
// and a network library's main context, whose creation aborts the program
// when none is left. A try that would find fewer than this free is not made.
constexpr int kFileHandlesPerTry = 16;

int FreeFileHandles() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT32_MAX;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return errno == EMFILE || errno == ENFILE ? 0 : INT32_MAX;
  long long open = 0;
  while (::readdir(folder) != nullptr) ++open;
  ::closedir(folder);
  open -= 3;  // ".", ".." and the folder's own handle
  return static_cast<int>(std::clamp<long long>(static_cast<long long>(limit.rlim_cur) - open, 0, INT32_MAX));
}

// How long a server is given to answer the connection that tells why its
// stream failed.
constexpr int kReachServerMs = 2000;
// How long the driver's end waits for pipelines still being taken down; one
// stuck in a read or an opening is left to the process's end rather than
// holding it back.
constexpr int kTeardownWaitAtEndMs = 1000;
// How long a camera's try waits for the last pipeline on the device to let go.
constexpr int kCameraFreeWaitMs = 1000;
// Tries are not made while this many pipelines are still being taken down:
// one that takes long (or never gets out of an opening that waits) cannot
// pile up others behind it.
constexpr int kMostTeardowns = 2;

}  // namespace

// Each pipeline's state changes run on a thread of its own, never on the
// driver's: an element whose start waits (a FIFO without a writer, a device
// that does not answer) holds only that thread. The thread sets the pipeline
// playing, waits until the driver lets it go, and takes it down. It holds only
// the pipeline, the descriptor the driver opened for it, and this shared
// state: it touches nothing of a driver that may be gone.
struct GstCaptureDriver::PipelineThreads : std::enable_shared_from_this<PipelineThreads> {
  struct Run {
    bool stop = false;  // under the mutex
  };
  std::mutex mutex;
  std::condition_variable changed;
  int stopping = 0;  // let go, not yet taken down

  // failed: called on the thread when the pipeline cannot start.
  std::shared_ptr<Run> Start(GstElement* pipeline, int fd, std::function<void()> failed) {
    auto run = std::make_shared<Run>();
    std::thread([self = shared_from_this(), run, pipeline, fd, failed = std::move(failed)] {
      if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) failed();
      {
        std::unique_lock lock(self->mutex);
        self->changed.wait(lock, [&run] { return run->stop; });
      }
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
      if (fd >= 0) ::close(fd);
      std::lock_guard lock(self->mutex);
      --self->stopping;
      self->changed.notify_all();
    }).detach();
    return run;
  }
  void Stop(Run& run) {
    std::lock_guard lock(mutex);
    run.stop = true;
    ++stopping;
    changed.notify_all();
  }
  int Stopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }
  void WaitStopped(int limitMs) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return stopping == 0; });
  }
};

// One pipeline. Its streaming threads reach the driver only through Shared,
// under its lock: the newest frame, and news that the driver's thread takes
// (TakeNews). Nothing passes inside the queued call that wakes the driver, so
// ThreadSanitizer sees every hand-over through this lock.
struct GstCaptureDriver::Stream {
  struct Shared {
    std::mutex mutex;
    GstSample* newest = nullptr;
    Clock::time_point arrived;
    uint64_t count = 0;
    GstCaptureDriver* driver = nullptr;  // null once the driver stopped listening
    std::vector<News> news;
    CaptureSource source;  // for the words of a failure
    // Bytes into the Motion-JPEG demultiplexer, and their count when the last
    // whole frame came out of it; only the streaming thread writes them.
    std::atomic<uint64_t> bytesIn{0};
    std::atomic<uint64_t> bytesAtFrame{0};

    ~Shared() {
      if (newest != nullptr) gst_sample_unref(newest);
    }
    // Queues news for the driver's thread, unless the driver has left this stream.
    void Post(News item) {
      std::lock_guard lock(mutex);
      if (driver == nullptr) return;
      news.push_back(std::move(item));
      // One call drains the queue: wake the driver only when the queue was empty.
      if (news.size() == 1) QMetaObject::invokeMethod(driver, "TakeNews", Qt::QueuedConnection);
    }
  };
  using SharedRef = std::shared_ptr<Shared>;

  uint64_t id = 0;
  GstElement* pipeline = nullptr;  // owned by its thread once started
  std::shared_ptr<PipelineThreads::Run> run;
  SharedRef shared = std::make_shared<Shared>();

  static void Release(gpointer data) {
    TakeOver(data);
    delete static_cast<SharedRef*>(data);
  }

  static GstFlowReturn OnSample(GstAppSink* sink, gpointer data) {
    const Borrowed borrowed(data);
    Shared& shared = **static_cast<SharedRef*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) return GST_FLOW_FLUSHING;
    GstSample* older = nullptr;
    bool first = false;
    {
      std::lock_guard lock(shared.mutex);
      older = shared.newest;
      shared.newest = sample;
      shared.arrived = Clock::now();
      first = ++shared.count == 1;
    }
    if (older != nullptr) gst_sample_unref(older);
    if (first) shared.Post({News::Kind::FirstFrame, {}});
    return GST_FLOW_OK;
  }

  static GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
    const Borrowed borrowed(data);
    Shared& shared = **static_cast<SharedRef*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      shared.Post({News::Kind::Error, FailureText(shared, message)});
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
      shared.Post({News::Kind::Ended, {}});
    }
    // Nothing waits on the bus's own queue. A message dropped here is ours to
    // release: each holds its element, and through it the whole pipeline.
    gst_message_unref(message);
    return GST_BUS_DROP;
  }

  // The error's reason, in the program's words where the cause is known. On
  // the thread that posted it: asking the server may take a moment.
  static QString FailureText(Shared& shared, GstMessage* message) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    SourceFailure failure;
    if (error != nullptr) {
      failure.domain = error->domain;
      failure.code = error->code;
      failure.message = QString::fromUtf8(error->message);
    } else {
      failure.message = QStringLiteral("the source failed");
    }
    g_clear_error(&error);
    failure.fromSource = g_strcmp0(GST_MESSAGE_SRC_NAME(message), "source") == 0;
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(message, &details);
    unsigned status = 0;
    if (details != nullptr && gst_structure_get_uint(details, "http-status-code", &status)) failure.httpStatus = status;
    failure.bytesArrived = shared.bytesIn.load();
    {
      std::lock_guard lock(shared.mutex);
      if (shared.count > 0 && failure.bytesArrived == 0) failure.bytesArrived = 1;  // frames came, so bytes did
      if (shared.driver == nullptr) return failure.message;  // no one listens
    }
    const ServerReach reach =
        WorthReachingServer(shared.source, failure) ? ReachServer(shared.source.location, kReachServerMs) : ServerReach::NotChecked;
    return SourceFailureText(shared.source, failure, reach);
  }

  // Counts the bytes that reach the Motion-JPEG demultiplexer; a frame that
  // passes kMaxFrameBytes fails the stream rather than be gathered without end.
  static GstPadProbeReturn OnStreamBytes(GstPad*, GstPadProbeInfo* info, gpointer data) {
    const Borrowed borrowed(data);
    Shared& shared = **static_cast<SharedRef*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer == nullptr) return GST_PAD_PROBE_OK;
    const uint64_t in = shared.bytesIn += gst_buffer_get_size(buffer);
    if (in - shared.bytesAtFrame.load() <= kMaxFrameBytes) return GST_PAD_PROBE_OK;
    SourceFailure failure;
    failure.origin = SourceFailure::Origin::FrameTooLarge;
    shared.Post({News::Kind::Error, SourceFailureText(shared.source, failure, ServerReach::NotChecked)});
    // Handled here, so ours to release; the error stops the source's thread.
    gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
    return GST_PAD_PROBE_HANDLED;
  }
  static GstPadProbeReturn OnFrameBytes(GstPad*, GstPadProbeInfo*, gpointer data) {
    const Borrowed borrowed(data);
    Shared& shared = **static_cast<SharedRef*>(data);
    shared.bytesAtFrame = shared.bytesIn.load();
    return GST_PAD_PROBE_OK;
  }
  // Watches the named element's sink pad, if the pipeline has one.
  void Probe(const char* element, GstPadProbeCallback callback) {
    GstElement* found = gst_bin_get_by_name(GST_BIN(pipeline), element);
    if (found == nullptr) return;
    if (GstPad* pad = gst_element_get_static_pad(found, "sink")) {
      auto* data = new SharedRef(shared);
      HandOver(data);
      gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, callback, data, &Release);
      gst_object_unref(pad);
    }
    gst_object_unref(found);
  }
};

GstCaptureDriver::GstCaptureDriver(CaptureSource source)
    : source_(std::move(source)), pipelineThreads_(std::make_shared<PipelineThreads>()) {
  retryTimer_.setSingleShot(true);
  connect(&retryTimer_, &QTimer::timeout, this, [this] {
    if (state_ != SourceState::Lost) return;
    if (stream_) {  // the try gave no frame in its time: pause, then the next one
      StopStream();
      return RetryLater();
    }
    // The last tries have not let go yet: the next waits for them.
    if (pipelineThreads_->Stopping() >= kMostTeardowns) return RetryLater();
    StartStream();
    // Its frames, an error or the end of this time decide the try.
    if (state_ == SourceState::Lost) retryTimer_.start(stream_ ? staleFrameMs : retryPauseMs);
  });
  connect(&previewTimer_, &QTimer::timeout, this, &GstCaptureDriver::ShowPreview);
  firstFrameTimer_.setSingleShot(true);
  connect(&firstFrameTimer_, &QTimer::timeout, this, &GstCaptureDriver::EndFirstFrameWait);
}

GstCaptureDriver::~GstCaptureDriver() {
  Disconnect();
  DestroyWindow();
  pipelineThreads_->WaitStopped(kTeardownWaitAtEndMs);
}

int GstCaptureDriver::PipelinesStopping() const { return pipelineThreads_->Stopping(); }

bool GstCaptureDriver::CreateWindow() {
  if (preview_ != nullptr) preview_->Open();
  return true;
}

void GstCaptureDriver::DestroyWindow() {
  if (preview_ != nullptr) preview_->Close();
}

void GstCaptureDriver::Connect(int driver) {
  Disconnect();
  driverIndex_ = driver;
  state_ = SourceState::Starting;
  lossTold_ = false;
  videoLoops_ = false;
  firstFrameWaitOver_ = false;
  previewed_ = 0;
  StartStream();
  previewTimer_.start(kPreviewIntervalMs);
}

void GstCaptureDriver::Disconnect() {
  retryTimer_.stop();
  previewTimer_.stop();
  firstFrameTimer_.stop();
  firstFrameReady_ = nullptr;
  StopStream();
  state_ = SourceState::Disconnected;
  grabbed_ = QImage();
}

QString GstCaptureDriver::CameraDevicePath(int driver, QString& problem) const {
  const std::vector<CameraDevice> cameras = ListCameras();
  QStringList names;
  for (const CameraDevice& camera : cameras) names << camera.name;
  // Driver 0 is the chosen camera; the others count on from it.
  const int chosen = FindCamera(source_.camera, names);
  const int index = chosen < 0 ? -1 : chosen + driver;
  if (driver >= 0 && index >= 0 && index < static_cast<int>(cameras.size())) return cameras[index].path;
  // No camera at all is the usual case without one, not news.
  if (!source_.camera.isEmpty()) problem = QStringLiteral("camera %1 not found").arg(source_.camera);
  return {};
}

void GstCaptureDriver::StartStream() {
  if (const QString problem = StartGstreamer(); !problem.isEmpty()) return Lose(LossCause::CannotWork, problem, false);
  if (FreeFileHandles() < kFileHandlesPerTry) {
    SourceFailure failure;
    failure.origin = SourceFailure::Origin::NoFileHandles;
    return Lose(LossCause::Failed, SourceFailureText(source_, failure, ServerReach::NotChecked), true);
  }
  QString device;
  if (source_.kind == CaptureSource::Kind::Camera) {
    QString problem;
    device = CameraDevicePath(driverIndex_, problem);
    // A camera that was unplugged is looked for at every try; one never
    // named, on a machine without any, is no news and not looked for again.
    if (device.isEmpty() && state_ == SourceState::Lost) return;
    if (device.isEmpty() && problem.isEmpty()) {
      state_ = SourceState::Ended;
      return;
    }
    if (device.isEmpty()) return Lose(LossCause::NotFound, problem, true);
    // The device is free again only when the last pipeline on it has stopped;
    // one that does not let go makes this try fail as a busy device does.
    pipelineThreads_->WaitStopped(kCameraFreeWaitMs);
  }
  const SourcePipeline plan = PipelineFor(source_, device);
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(plan.description.toUtf8().constData(), &error);
  if (error != nullptr || pipeline == nullptr) {
    const QString why = QStringLiteral("the pipeline cannot be made: %1")
                            .arg(error != nullptr ? QString::fromUtf8(error->message) : plan.description);
    g_clear_error(&error);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    return Lose(LossCause::CannotWork, why, false);  // a description does not mend itself
  }
  GstElement* sink = GST_IS_BIN(pipeline) ? gst_bin_get_by_name(GST_BIN(pipeline), "frames") : nullptr;
  if (sink == nullptr || !GST_IS_APP_SINK(sink)) {
    if (sink != nullptr) gst_object_unref(sink);
    gst_object_unref(pipeline);
    return Lose(LossCause::CannotWork, QStringLiteral("the pipeline has no frame sink"), false);
  }
  int fd = -1;
  if (!plan.openPath.isEmpty()) {
    // Opened without waiting for a writer; reads then wait, where fdsrc can stop them.
    fd = ::open(QFile::encodeName(plan.openPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const QString why = QStringLiteral("%1 cannot be opened: %2").arg(plan.openPath, QString::fromLocal8Bit(std::strerror(errno)));
      gst_object_unref(sink);
      gst_object_unref(pipeline);
      return Lose(LossCause::Failed, why, true);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (!plan.locationProperty.isEmpty() || fd >= 0) {
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    if (fd >= 0) g_object_set(source, "fd", fd, nullptr);
    else g_object_set(source, plan.locationProperty.constData(), plan.location.toUtf8().constData(), nullptr);
    gst_object_unref(source);
  }

  stream_ = std::make_unique<Stream>();
  stream_->id = ++streams_;
  stream_->pipeline = pipeline;
  stream_->shared->driver = this;
  stream_->shared->source = source_;
  stream_->Probe("demux", &Stream::OnStreamBytes);
  stream_->Probe("decoder", &Stream::OnFrameBytes);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &Stream::OnSample;
  auto* sinkData = new Stream::SharedRef(stream_->shared);
  HandOver(sinkData);
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, sinkData, &Stream::Release);
  gst_object_unref(sink);
  GstBus* bus = gst_element_get_bus(pipeline);
  auto* busData = new Stream::SharedRef(stream_->shared);
  HandOver(busData);
  gst_bus_set_sync_handler(bus, &Stream::OnBusMessage, busData, &Stream::Release);
  gst_object_unref(bus);
  streamStarted_ = Clock::now();
  stream_->run = pipelineThreads_->Start(pipeline, fd, [shared = stream_->shared] {
    // After the error the bus posted, which says more.
    shared->Post({News::Kind::Error, QStringLiteral("the source cannot start")});
  });
}

void GstCaptureDriver::StopStream() {
  if (!stream_) return;
  {
    std::lock_guard lock(stream_->shared->mutex);
    stream_->shared->driver = nullptr;
  }
  pipelineThreads_->Stop(*stream_->run);
  stream_.reset();
}

uint64_t GstCaptureDriver::FramesArrived() const {
  if (!stream_) return 0;
  std::lock_guard lock(stream_->shared->mutex);
  return stream_->shared->count;
}

void GstCaptureDriver::TakeNews() {
  if (!stream_) return;
  std::vector<News> news;
  {
    std::lock_guard lock(stream_->shared->mutex);
    news.swap(stream_->shared->news);
  }
  const uint64_t stream = stream_->id;
  for (const News& item : news) {
    switch (item.kind) {
      case News::Kind::FirstFrame: OnFirstFrame(stream); break;
      case News::Kind::Error: OnStreamError(stream, item.why); break;
      case News::Kind::Ended: OnStreamEnded(stream); break;
    }
  }
}

void GstCaptureDriver::OnFirstFrame(uint64_t stream) {
  if (!stream_ || stream != stream_->id) return;
  if (state_ == SourceState::Starting) state_ = SourceState::Live;
  if (state_ == SourceState::Lost) {
    state_ = SourceState::Live;
    retryTimer_.stop();
    if (std::exchange(lossTold_, false)) {
      if (lossCause_ == LossCause::Ended && source_.kind == CaptureSource::Kind::Media) videoLoops_ = true;
      emit sourceRecovered();
      if (OnSourceRecovered) OnSourceRecovered();
    }
  }
  EndFirstFrameWait();
}

void GstCaptureDriver::OnStreamError(uint64_t stream, const QString& why) {
  if (!stream_ || stream != stream_->id) return;
  Lose(LossCause::Failed, why, true);
}

void GstCaptureDriver::OnStreamEnded(uint64_t stream) {
  if (!stream_ || stream != stream_->id) return;
  // Every source is tried again: a stream or a camera that comes back, a
  // pipeline that starts over, a video that plays again from its start.
  const QString why = IsLiveSource(source_.kind)                    ? QStringLiteral("the stream ended")
                      : source_.kind == CaptureSource::Kind::Media ? QStringLiteral("the video ended")
                                                                   : QStringLiteral("the pipeline ended");
  Lose(LossCause::Ended, why, true);
}

void GstCaptureDriver::Lose(LossCause cause, const QString& why, bool retry) {
  // A try to bring a lost source back that fails is no news: the next try
  // comes after the pause.
  const bool trying = state_ == SourceState::Lost;
  state_ = retry ? SourceState::Lost : SourceState::Ended;
  StopStream();
  EndFirstFrameWait();
  if (retry) RetryLater();
  else retryTimer_.stop();
  // A video whose end was told, and that came back, loops from then on
  // without news at each end.
  if (trying || (cause == LossCause::Ended && videoLoops_) || std::exchange(lossTold_, true)) return;
  lossCause_ = cause;
  emit sourceLost(why);
  if (OnSourceLost) OnSourceLost({why, cause, source_.kind == CaptureSource::Kind::Camera});
}

void GstCaptureDriver::RetryLater() { retryTimer_.start(retryPauseMs); }

void GstCaptureDriver::CheckStale() {
  if (!stream_) return;
  if (state_ != SourceState::Starting && state_ != SourceState::Live) return;
  Clock::time_point last = streamStarted_;
  {
    std::lock_guard lock(stream_->shared->mutex);
    if (stream_->shared->count > 0) last = stream_->shared->arrived;
  }
  if (Clock::now() - last > std::chrono::milliseconds(staleFrameMs))
    Lose(LossCause::NoPicture, QStringLiteral("no picture for %1 s").arg(staleFrameMs / 1000.0), true);
}

bool GstCaptureDriver::GrabWouldWait() const {
  return state_ == SourceState::Starting && !firstFrameWaitOver_ && FramesArrived() == 0;
}

void GstCaptureDriver::AwaitFirstFrame(std::function<void()> ready) {
  firstFrameReady_ = std::move(ready);
  ++firstFrameWaits_;
  if (!GrabWouldWait()) return EndFirstFrameWait();
  firstFrameTimer_.start(firstFrameTimeoutMs);
}

void GstCaptureDriver::EndFirstFrameWait() {
  firstFrameTimer_.stop();
  if (!firstFrameReady_) return;
  firstFrameWaitOver_ = true;
  QMetaObject::invokeMethod(
      this,
      [this, wait = firstFrameWaits_] {
        if (wait != firstFrameWaits_ || !firstFrameReady_) return;
        std::exchange(firstFrameReady_, nullptr)();
      },
      Qt::QueuedConnection);
}

bool GstCaptureDriver::TakeNewest(QImage& image, uint64_t& number, Clock::time_point& arrived) {
  if (!stream_) return false;
  GstSample* sample = nullptr;
  {
    std::lock_guard lock(stream_->shared->mutex);
    if (stream_->shared->newest == nullptr) return false;
    sample = gst_sample_ref(stream_->shared->newest);
    number = stream_->shared->count;
    arrived = stream_->shared->arrived;
  }
  image = FrameImage(sample);
  gst_sample_unref(sample);
  return !image.isNull();
}

int GstCaptureDriver::Grab() {
  grabbedAgeMs_.reset();
  if (state_ == SourceState::Disconnected || state_ == SourceState::Ended) return 0;
  // A connection's later grabs have had their chance to wait (GrabWouldWait).
  firstFrameWaitOver_ = true;
  // A frame whose arrival has not been handled yet counts already.
  if (stream_ && state_ != SourceState::Live && FramesArrived() > 0) OnFirstFrame(stream_->id);
  CheckStale();
  if (state_ != SourceState::Live) return 0;
  QImage image;
  uint64_t number = 0;
  Clock::time_point arrived;
  if (!TakeNewest(image, number, arrived)) return 0;
  grabbed_ = std::move(image);
  grabbedNumber_ = number;
  grabbedAgeMs_ = std::chrono::duration<double, std::milli>(Clock::now() - arrived).count();
  previewed_ = number;
  if (preview_ != nullptr) preview_->ShowFrame(grabbed_);
  return 1;
}

void GstCaptureDriver::ShowPreview() {
  if (preview_ == nullptr || !preview_->Showing() || state_ != SourceState::Live) return;
  if (FramesArrived() == previewed_) return;
  QImage image;
  Clock::time_point arrived;
  if (TakeNewest(image, previewed_, arrived)) preview_->ShowFrame(image);
}

int GstCaptureDriver::Copy() {
  if (grabbed_.isNull()) return 0;
  handedOver_ = grabbed_;
  hasHandover_ = true;
  return 1;
}

bool GstCaptureDriver::TakeFrame(QImage& frame) {
  if (!hasHandover_) return false;
  frame = handedOver_;
  hasHandover_ = false;
  return true;
}

}  // namespace earsight
