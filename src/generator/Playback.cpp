#include "Playback.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/RealtimePriority.h"
#include "Synthesis.h"
#include "core/Numerics.h"

namespace earsight {

namespace {

// Made once: a sweep that toggles continuous playback for every band shares
// these, and makes no text on its way to the sound.
const QString& Caption(PlayState state) {
  static const QString play = QStringLiteral("Play");
  static const QString stop = QStringLiteral("Stop");
  return state == PlayState::Ready ? play : stop;
}

size_t PageSize() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<size_t>(size) : 4096;
}

}  // namespace

QString Playback::DeviceErrorText() { return QStringLiteral("Ошибка аудиоустройства"); }

Playback::Playback(GeneratorPanel& panel, WaveOutDevice& device, MessageSink& messages)
    : panel_(panel), parameters_(panel.parameters()), device_(device), messages_(messages) {}

Playback::~Playback() {
  FormDestroy();
  Release();
}

void Playback::btnPlayClick() {
  OpenAudio();
  news_ = Toggle(ChangedBy::User);
}

void Playback::btnStopClick() {
  if (worker_) worker_->Terminate();
}

void Playback::FormClose() {
  if (CloseAudio()) news_ = PlayNews::Stopped;
}

void Playback::FormDestroy() { StopWorker(); }

// Buffers: stereo 0 at 0, stereo 1 at 2N, left mono at 4N, right mono at 4N + N/2.
// The left block's unplayed last sample falls on the right block's first, which
// is written after it.
int16_t* Playback::Stereo(int index) const {
  return reinterpret_cast<int16_t*>(buffers_.get() + static_cast<size_t>(index) * 2 * static_cast<size_t>(blockBytes_));
}
int16_t* Playback::LeftMono() const {
  return reinterpret_cast<int16_t*>(buffers_.get() + 4 * static_cast<size_t>(blockBytes_));
}
int16_t* Playback::RightMono() const {
  return reinterpret_cast<int16_t*>(buffers_.get() + 4 * static_cast<size_t>(blockBytes_) +
                                    static_cast<size_t>(blockBytes_) / 2);
}

int32_t Playback::MultiplierBlockBytes() const {
  // The field clamps when it loses the focus; a value read while it is being
  // typed may still be out of range.
  const Ext multiplier = std::clamp<Ext>(panel_.DDSpinEdit1.Value(), 1, 1024);
  return static_cast<int32_t>(TruncChecked(multiplier)) << 10;
}

void Playback::OpenAudio() {
  const int32_t bytes = MultiplierBlockBytes();
  if (IsOpen() && bytes == blockBytes_) return;
  if (worker_) {
    if (!worker_->Terminated() && !worker_->Finished()) return;  // never under a running worker
    StopWorker();
  }
  Release();
  auto done = std::make_unique<DoneEvent>();
  if (!device_.Open(bytes, *done)) return;
  done_ = std::move(done);
  blockBytes_ = bytes;
  const size_t page = PageSize();
  bufferBytes_ = (7 * static_cast<size_t>(bytes) + page - 1) / page * page;
  buffers_ = std::make_unique<std::byte[]>(bufferBytes_);
  // A pulse plots one point per sample; room for them now keeps pulses allocation-free.
  panel_.Series1.Reserve(bytes / 4 + 1);
  panel_.Series2.Reserve(bytes / 4 + 1);
}

void Playback::TogglePlayback() { Toggle(ChangedBy::Program); }

PlayNews Playback::Toggle(ChangedBy by) {
  if (state_ == PlayState::Continuous) {
    if (worker_) {
      worker_->Terminate();
      device_.FinishStream();  // what is queued plays out; nothing follows it
      // Wakes a worker waiting for its next block, so that whoever waits for it
      // next waits one synthesis at most. Blocks already queued play on.
      if (done_) done_->Set();
    }
    Show(PlayState::Ready, by);
    return PlayNews::Stopped;
  }
  if (!device_.Exists()) {
    messages_.ShowMessage(DeviceErrorText());
    return PlayNews::None;
  }
  StopWorker();  // one worker at a time: an earlier one may still be ending its pass
  if (!IsOpen()) OpenAudio();
  if (!IsOpen()) {
    messages_.ShowMessage(DeviceErrorText());
    return PlayNews::None;
  }
  CopyParameters();
  leftClock_ = 0;
  rightClock_ = 0;
  const int modeIndex = panel_.ComboBox1.ItemIndex();
  if (modeIndex == 0) {
    continuousMode_ = false;
    return PlayPulse() ? PlayNews::PulsePlayed : PlayNews::None;
  }
  continuousMode_ = true;
  StartWorker(modeIndex);
  Show(PlayState::Continuous, by);
  return PlayNews::Playing;
}

void Playback::Show(PlayState state, ChangedBy by) {
  state_ = state;
  panel_.btnPlay.SetCaption(Caption(state), by);
}

void Playback::CopyParameters() {
  parameters_.Song1Freq = ParameterValue(panel_.seLfreq);
  parameters_.Song2Freq = ParameterValue(panel_.seRfreq);
  parameters_.Song1Shape = panel_.rgL.ItemIndex();
  parameters_.Song2Shape = panel_.rgR.ItemIndex();
  parameters_.Song1LeftLevel = ParameterValue(panel_.se1LLev);
  parameters_.Song1RightLevel = ParameterValue(panel_.se1RLev);
  parameters_.Song2LeftLevel = ParameterValue(panel_.se2LLev);
  parameters_.Song2RightLevel = ParameterValue(panel_.se2RLev);
}

void Playback::MakeBlock(int16_t* stereo, bool plot) {
  SynthesizeStereoBlock(parameters_, stereo, LeftMono(), RightMono(), blockBytes_ / 2, leftClock_, rightClock_,
                        plot ? &panel_.Series1 : nullptr, plot ? &panel_.Series2 : nullptr);
}

bool Playback::PlayPulse() {
  if (!IsOpen()) return false;
  MakeBlock(Stereo(0), !continuousMode_);
  return device_.WritePulse(Stereo(0));
}

void Playback::StartWorker(int modeIndex) {
  // The stream starts as from a freshly opened device: nothing queued ahead of
  // it and one pending signal, so the worker keeps exactly two blocks in the
  // device. (Without this, a start right after a stop would queue behind the
  // old stream's last blocks and carry that delay for its whole run.)
  device_.Reset();
  done_->Reset();
  done_->Set();
  worker_ = std::make_unique<TServiceThread>(++workerSerial_,
                                             [this, modeIndex](TServiceThread& self) { Execute(self, modeIndex); });
}

// The worker. The mode selector's index is read on the user-interface thread
// when the worker is created and handed over.
void Playback::Execute(TServiceThread& self, int modeIndex) {
  // It has one block's playing time to make the next: ahead of ordinary threads where allowed.
  RaiseToRealtimePriority();
  MakeBlock(Stereo(0), false);
  device_.Write(Stereo(0));
  if (modeIndex == 1) {
    int i = 0;
    bool queued = true;  // block 1 is in the device queue already
    while (!self.Terminated()) {
      if (!queued) device_.Write(Stereo(i));
      queued = false;
      done_->Wait();
      i = 1 - i;
      MakeBlock(Stereo(i), false);
    }
  }
  device_.FinishStream();
  const uint64_t id = self.Id();
  QMetaObject::invokeMethod(&uiContext_, [this, id] { WorkerEnded(id); }, Qt::QueuedConnection);
}

void Playback::WorkerEnded(uint64_t id) {
  // Only for the worker that is still the current one: a newer worker has its own caption.
  if (!worker_ || worker_->Id() != id) return;
  if (panel_.ComboBox1.ItemIndex() == 0) {
    worker_->Terminate();
    Show(PlayState::Ready, ChangedBy::Program);  // its own end
  }
}

bool Playback::StopWorker() {
  if (!worker_) return false;
  const bool playing = !worker_->Terminated() && !worker_->Finished();
  worker_->Terminate();
  if (done_) done_->Set();
  worker_->WaitFor();
  worker_.reset();
  return playing;
}

void Playback::WaitForWorker() {
  if (worker_) worker_->WaitFor();
}

bool Playback::CloseAudio() {
  // The worker uses the device and the buffers: it ends before they go.
  const bool stopped = StopWorker();
  if (stopped) Show(PlayState::Ready, ChangedBy::User);
  if (!IsOpen()) return stopped;
  device_.Reset();
  Release();
  return stopped;
}

void Playback::Release() {
  if (!IsOpen()) return;
  device_.Close();
  buffers_.reset();
  done_.reset();
  bufferBytes_ = 0;
  blockBytes_ = 0;
}

}  // namespace earsight
