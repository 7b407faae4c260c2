/*
 * Builds the program's objects, connects them and takes them down again. The timer and the buttons
 * drive the acquisition cycle, which is given this object for the steps of grabbing, analysing and
 * cueing a frame. Cueing can start a bird sweep, which holds speech back until
 * ReleaseSpeechAfterPulses finds the generator voice idle. Most connections are callbacks that
 * capture this and look up their targets when called, so the order of teardown matters as much as
 * that of construction.
 */
#include "Program.h"

#include <QApplication>
#include <QSettings>

#include "Accessibility.h"
#include "Form1.h"
#include "acquisition/PixelReadout.h"
#include "cue/WaveVolumeAccess.h"
#include "generator/Form2.h"
#include "audio/SoundServerBackend.h"
#include "platform/MediaPlayerBar.h"
#include "platform/QtMessageSink.h"

namespace earsight {

namespace {

constexpr char kVolumeKey[] = "output/volume";

}  // namespace

MessageSink* Program::Messages(const ProgramOptions& options, std::unique_ptr<MessageSink>& own) {
  if (options.messages != nullptr) return options.messages;
  own = std::make_unique<QtMessageSink>(QApplication::applicationName());
  return own.get();
}

// Members are initialised in the order of their declaration: ownMessages must come before
// messages, which may point into it, and messages before guard, which is given what it points at.
Program::Program(const ProgramOptions& options)
    : unit(std::make_unique<Unit1State>()),
      messages(Messages(options, ownMessages)),
      guard(*messages),
      folder(options.snapshotDir.isEmpty() ? SnapshotFolder::DefaultPath() : options.snapshotDir) {
  if (options.persistentVolume) {
    // Like a mixer setting: full on the first run, then as the user left it.
    QSettings settings;
    volume.SetWord(settings.value(QLatin1String(kVolumeKey), 0xFFFFFFFFu).toUInt());
    // Hooked up only after the stored word has been set, so that loading it does not write it
    // straight back.
    volume.OnWritten = [](uint32_t word) { QSettings().setValue(QLatin1String(kVolumeKey), word); };
  }
  panel.DDSpinEdit1.OnChange = [this] { balance.DDSpinEdit1Change(); };
  panel.ScrollBar1.OnChange = [this] { balance.ScrollBar1Change(); };

  form1 = new Form1(panel, guard);
  form2 = new Form2(generatorPanel, guard, nullptr);
  DescribeGeneratorWindow(form2);
  if (auto* sink = dynamic_cast<QtMessageSink*>(messages)) sink->SetParent(form1);
  guard.AfterEvent = [this] { RefreshViews(); };

  driver = options.driver;
  // A driver passed in stays the caller's; only one made here is owned. The audio back end below
  // follows the same rule.
  if (driver == nullptr) {
    ownDriver = std::make_unique<QtCaptureDriver>(form1, options.source);
    driver = ownDriver.get();
  }
  grabber = std::make_unique<FrameGrabber>(*unit, *driver, folder);
  analysis = std::make_unique<Reduction>(*unit);
  pass = std::make_unique<FramePass>(*analysis, panel, balance);
  cycle = std::make_unique<AcquisitionCycle>(panel, *unit, *driver, Timer1, *this);

  AudioBackend* backend = options.audioBackend;
  if (backend == nullptr) {
    ownBackend = std::make_unique<SoundServerBackend>();
    backend = ownBackend.get();
  }
  engine = std::make_unique<AudioEngine>(*backend, &volume);
  generatorVoice = std::make_unique<GeneratorVoice>(*engine);
  // The engine's voice is made even when another device replaces it; ReleaseSpeechAfterPulses
  // compares the two pointers to know which one is in use.
  waveOut = options.waveOut != nullptr ? options.waveOut : generatorVoice.get();
  generatorMessages = std::make_unique<MessageLimiter>(*messages);
  playback = std::make_unique<Playback>(generatorPanel, *waveOut, *generatorMessages);
  generatorPanel.OnPlayClick = [this] {
    // Rearmed before the handler runs, so that this click counts as a new user action for the
    // message limit.
    generatorMessages->Rearm();
    playback->btnPlayClick();
  };
  generatorPanel.OnClose = [this] { playback->FormClose(); };

  MediaPlayer1 = std::make_unique<TramPlayer>(*engine, TramPlayer::DefaultDataFolders());
  form1->MediaPlayer1()->SetPlayer(MediaPlayer1.get());
  cue = std::make_unique<CuePreparation>(generatorPanel, *MediaPlayer1, [this] { playback->OpenAudio(); });
  birds = std::make_unique<BirdSweep>(
      reduction, balance, generatorPanel,
      BirdSweep::Output{[this] { return playback->IsOpen(); }, [this] { cue->PrepareCue(3); },
                        [this] {
                          playback->TogglePlayback();
                          latency.CueLeft();  // the first pulse is queued
                        }});
  birds->bandStarted.Add(
      [this](int32_t k, const BandExtreme& extreme) { pass->presenter().ShowSweepBand(k, extreme); });
  pass->cues().BirdSweep = [this](const AnalysisResult& result) {
    // If pulses of the last sweep are still holding speech, this changes nothing and the waiting
    // texts stay queued.
    announcer.SweepBegan();  // no speech over the pulses, which play on after the sweep returns
    // Emptied before the run, so that a sweep that throws does not leave the previous frame's
    // bands behind.
    lastBands.clear();
    waveOut->DropWaitingPulses();  // a newer frame: its sweep replaces what is left of the last one
    try {
      birds->Run(result);
    } catch (...) {
      // Needed on this path too: without it inSweep_ would stay set and announcements would go on
      // waiting.
      ReleaseSpeechAfterPulses();
      throw;
    }
    ReleaseSpeechAfterPulses();
  };
  // Asks every 10 ms whether the pulses have played; it runs only while some are left after a
  // sweep.
  speechHold.setInterval(10);
  QObject::connect(&speechHold, &QTimer::timeout, [this] { ReleaseSpeechAfterPulses(); });

  form1->OnShow = [this] { FormShow(); };
  form1->OnButton1Click = [this] { Button1Click(); };
  form1->OnButton2Click = [this] { Button2Click(); };
  form1->OnButton3Click = [this] { Button3Click(); };
  form1->OnClose = [this] {
    form2->close();
    QApplication::quit();
  };
  Timer1.OnTimer = [this] { guard.Run([this] { cycle->Timer1Timer(); }); };
  WireAccess(options);
}

Program::~Program() {
  // Both timers stop first, so that no tick can reach objects that are already gone.
  Timer1.SetEnabled(false);
  speechHold.stop();
  mute.Release();  // the saved volume is the user's, not the silence
  guard.AfterEvent = nullptr;  // no view refresh while the windows go
  // Users go before what they use: the sweep's callbacks reach into playback and cue, playback
  // writes to the voice, and the voice and the tram player need the engine.
  birds.reset();
  playback.reset();  // FormDestroy: a running worker is stopped and waited for
  // The window holds a plain pointer to the player, so it is cleared before the player is
  // destroyed.
  form1->MediaPlayer1()->SetPlayer(nullptr);
  cue.reset();
  MediaPlayer1.reset();
  generatorVoice.reset();
  engine.reset();  // stops the back end
  ownBackend.reset();
  // The cycle and the grabber refer to the driver and go before it; the program's own driver was
  // given form1 and so goes before the windows.
  cycle.reset();
  grabber.reset();
  ownDriver.reset();
  delete form2;
  delete form1;
}

void Program::Show() { form1->show(); }

void Program::FormShow() {
  unit->FrameBitmap = QImage();
  unit->FrameBitmapCreated = true;
  uint16_t left = 0, right = 0;
  GetWaveVolume(volume, left, right);
  // The field shows the mean of both channels: 20000 and 40000 give 30000.
  panel.DDSpinEdit1.SetValue((static_cast<double>(left) + right) * 0.5);
  reduction.CurrentBand = 1;
}

void Program::Button1Click() {
  generatorMessages->Rearm();
  // The button's caption is the running state. It is compared before and after the click, so a
  // click that changes nothing is not announced as a start or stop.
  const bool wasRunning = panel.Button1.Is("Stop");
  cycle->Button1Click();
  if (panel.Button1.Is("Stop") != wasRunning) announcer.Say(wasRunning ? QStringLiteral("stopped") : QStringLiteral("started"));
}

void Program::Button2Click() {
  generatorMessages->Rearm();
  cycle->Button2Click();
}

void Program::Button3Click() {
  form2->show();
  form2->raise();
}

void Program::GrabFrame() {
  // Noted before the grab, so the time spent grabbing counts towards the latency.
  latency.FrameArrived();
  grabber->GrabFrame();
}
void Program::SaveSnapshot() { grabber->SaveSnapshot(); }
// The qualified name is needed because this member hides the free function of the same name.
void Program::LoadPixels() { earsight::LoadPixels(*unit, panel.canvas); }
void Program::AnalyseFrame() { pass->Run(panel.AnalysisMode()); }
void Program::PrepareCue() { cue->PrepareCue(panel.AnalysisMode()); }
void Program::StopTramSound() { cue->StopTramSound(); }

void Program::ReleaseSpeechAfterPulses() {
  // Only the engine's own voice says when its pulses have played.
  if (waveOut != generatorVoice.get() || generatorVoice->Idle()) {
    speechHold.stop();
    announcer.SweepEnded();
  } else if (!speechHold.isActive()) {
    // Started only when not yet active, since starting it again would begin the interval anew.
    speechHold.start();
  }
}

void Program::RefreshViews() {
  // The median is asked for only once there are measurements; 38.46 over 20 of them shows as
  // "median 38.5 ms of the last 20."
  QString status = latency.Count() == 0
                       ? QStringLiteral("Latency: no cue yet.")
                       : QStringLiteral("Latency, frame to cue: median %1 ms of the last %2.")
                             .arg(latency.Median(), 0, 'f', 1)
                             .arg(latency.Count());
  if (!cameraNews.isEmpty()) status += QLatin1Char(' ') + cameraNews;
  form1->ShowStatus(status);
  form1->RefreshViews();
  form2->RefreshViews();
  RefreshAccessibleState(form2);
}

}  // namespace earsight
