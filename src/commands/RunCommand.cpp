// earsight run [--source FILE|URL|gst:PIPELINE|camera|fallback] [--mode 0..3] [--ticks N]
//              [--forever] [--time-step MS] [--once] [--audio-out FILE.wav] [--snapshot-dir DIR]
//              [--input-device PATH|auto] [--grab] [--profile NAME] [--camera INDEX|NAME] [--speech]
//
// The acquisition cycle without a window, through the same handlers the main
// window's buttons and timer call, reported as one JSON line per event; the
// keys of screen-off use act as they do in the windows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CommandIo.h"
#include "Commands.h"
#include "JsonWriter.h"
#include "audio/PacedClockBackend.h"
#include "audio/WavWriter.h"
#include "keys/InputDeviceKeys.h"
#include "keys/KeyHelp.h"
#include "keys/ScreenOffKeys.h"
#include "keys/TerminalKeys.h"
#include "platform/FallbackDriver.h"
#include "platform/MessageSink.h"
#include "platform/StderrMessages.h"
#include "program/SpokenProgram.h"
#include "settings/ServiceNotifier.h"
#include "settings/SettingsFile.h"

namespace earsight {

namespace {

constexpr char kHelp[] =
    "Usage: earsight run [--source SOURCE] [--mode N] [--ticks N | --forever]\n"
    "                    [--time-step MS] [--once] [--audio-out FILE.wav]\n"
    "                    [--snapshot-dir DIR] [--input-device PATH|auto [--grab]]\n"
    "                    [--profile NAME] [--camera INDEX|NAME] [--speech]\n"
    "\n"
    "Runs the acquisition cycle without a window, exactly as the main window's\n"
    "buttons run it: Start, N timer ticks, Stop (or one Once), and plays the cues.\n"
    "It ends when the ticks are done and the sound they started has played out\n"
    "(the queued pulses, the tram sound to its end). Ctrl-C (or SIGTERM, SIGHUP,\n"
    "or a reader of the output that leaves) stops it early and cleanly. The\n"
    "output volume is the user's setting, as in the windows.\n"
    "\n"
    "The mode, time step, source and camera not given here come from the profile\n"
    "(~/.config/earsight/profiles/NAME.conf), which the windows share; what is\n"
    "given here is for this run only. The keys that change the mode or the volume\n"
    "(and with it the balance) save it there at once.\n"
    "\n"
    "Options:\n"
    "  --source S        where frames come from: 'camera' (the first camera,\n"
    "                    default), a video FILE (played at its own pace),\n"
    "                    an http(s):// Motion-JPEG stream (multipart/x-mixed-replace),\n"
    "                    an rtsp:// stream (H.264 or Motion-JPEG), 'gst:PIPELINE'\n"
    "                    (a GStreamer description that produces raw video, e.g.\n"
    "                    'gst:videotestsrc is-live=true'; the program links\n"
    "                    'videoconvert ! videoscale ! appsink' after it), or\n"
    "                    'fallback' (no capture: every grab loads the fallback\n"
    "                    frame). A source that fails, ends or sends nothing for\n"
    "                    2 s is told once on stderr and the grabs fall back the\n"
    "                    same way; it is tried again every half second (a\n"
    "                    video from its start), and told when it is back.\n"
    "  --camera C        the camera's index or name (see 'earsight cameras')\n"
    "  --mode N          analysis mode 0..3 (default: the profile's, at first 3):\n"
    "                      0, 1, 2  the tram sound under the stereo balance\n"
    "                      3        seven bird pulses per frame\n"
    "  --ticks N         timer ticks before Stop, 0..100000 (default 10); the\n"
    "                    first comes 2 s after Start, then one per time step\n"
    "  --forever         no limit of ticks: runs until it is stopped (Ctrl-C,\n"
    "                    SIGTERM, SIGHUP or the quit key)\n"
    "  --time-step MS    the time step field, in ms (default: the profile's, at\n"
    "                    first 300)\n"
    "  --once            one Once instead of Start, ticks and Stop\n"
    "  --audio-out FILE  write everything played to FILE.wav (16-bit stereo,\n"
    "                    44100 Hz, in real time) instead of the sound device;\n"
    "                    FILE appears when complete (RF64 if it may pass 4 GiB).\n"
    "                    A pipe, /dev/stdout included, gets a WAV stream whose\n"
    "                    header says 'to the end'; the event lines then go to\n"
    "                    stderr\n"
    "  --snapshot-dir D  folder of the fallback frame and the snapshots\n"
    "  --input-device P  also take the keys from a Linux input device (a keyboard,\n"
    "                    keypad or headset): its /dev/input/event* path, a file or\n"
    "                    pipe of input_event records, or 'auto' for every device\n"
    "                    with media or keypad keys; it needs the 'input' group\n"
    "  --grab            take the input device's keys from the other programs\n"
    "  --profile NAME    the set of settings (default: $EARSIGHT_PROFILE, else\n"
    "                    'default'); letters, digits, '-' and '_'\n"
    "  --speech          speak what the windows speak (mode changes, start and\n"
    "                    stop, errors, the explain and latency keys); s turns it\n"
    "                    off and on. The first --forever run with speech of a\n"
    "                    profile begins with a spoken introduction and a\n"
    "                    headphone check (h gives it again)\n"
    "\n"
    "Keys, from the terminal when standard input is one, and from the input device:\n"
    "%1"
    "They act as in the windows; the quit key ends the run as Ctrl-C does, with\n"
    "status 0. A run with --ticks or --once still ends when its work is done.\n"
    "\n"
    "Output: one JSON object a line for Start (\"event\": \"start\"), each tick\n"
    "(\"tick\"), Once (\"once\") and Stop (\"stop\"), with \"mode\" (the analysis\n"
    "mode at that event, 0..3), \"tick\" (0 but for ticks), \"ms\" (milliseconds\n"
    "since the run began: frame ms x 44.1 of the WAV file),\n"
    "MaxX, MaxY, \"latency_ms\" (frame to first cue sample, or null),\n"
    "\"fallback\" (whether the frame last grabbed came from the fallback file),\n"
    "\"frame_age_ms\" (how long that frame had been in the program when it was\n"
    "grabbed, or null for the fallback), \"error\"\n"
    "(null or the message), and in modes 0..2 \"ScrollBar1\"\n"
    "(the balance) and \"volume\" [left, right], in mode 3 \"birds\": the bands\n"
    "played, each with band, MaxCol, MinCol, L1, R1, L2, R2, se1LLev, se1RLev,\n"
    "se2LLev, se2RLev, seLfreq, seRfreq (empty when the sweep was skipped), and\n"
    "\"sweeps_skipped\" (sweeps that fell due while the voice spoke, since the\n"
    "start). Errors also go to stderr.\n"
    "A key gives the line of what it did: \"start\", \"stop\" or \"once\" as above, and\n"
    "\"mode\" (next or previous mode), \"volume\", \"balance\", \"mute\", \"speech\",\n"
    "\"speech_rate\", \"speech_volume\", \"explain\", \"latency\", \"introduction\",\n"
    "\"help\" and \"quit\", which carry, instead of the analysis, the settings after\n"
    "the key (a key during the introduction gives \"introduction_skipped\" first):\n"
    "\"DDSpinEdit1\" (the volume field), \"ScrollBar1\", \"volume\" [left, right],\n"
    "\"muted\" and \"speech\" (true or false).\n"
    "\n"
    "Exit status: 0 all went well (also when the quit key ended it), 1 a handler\n"
    "ended with an error, a run of ticks could not play its sound (no sound\n"
    "server, or it failed during the run, which ends it; a --forever run waits\n"
    "for the sound server instead), the WAV file or the output could not\n"
    "be written, 2 bad usage or an input device that cannot be read, 128 + the\n"
    "signal when interrupted, 141 when the reader of the output left.\n";

struct RunOptions {
  CaptureSource source;
  bool fallback = false;
  int mode = 3;
  int ticks = 10;
  bool endless = false;  // --forever
  double timeStep = 300;
  bool once = false;
  QString audioOut;
  QString snapshotDir;
  InputDeviceOptions inputDevice;  // no device when its path is empty
  QString profile = QLatin1String(kDefaultProfile);
  QString camera;
  bool speech = false;
};

// What a --source argument or a profile's source names.
void SetSource(const QString& value, RunOptions& options) {
  options.fallback = value == QLatin1String("fallback");
  if (value == QLatin1String("camera") || options.fallback) options.source = {};
  else options.source = SourceFromArgument(value);
}

// Fills options from a parsed command line; returns an error text for bad usage.
QString Read(const CommandLine& line, RunOptions& options) {
  if (!line.Positional().isEmpty()) return QStringLiteral("unexpected argument '%1'").arg(line.Positional().first());
  options.once = line.IsSet("once");
  options.endless = line.IsSet("forever");
  if (options.endless && !line.Values("ticks").isEmpty()) return QStringLiteral("--forever takes no --ticks");
  if (options.endless && options.once) return QStringLiteral("--forever takes no --once");
  for (const QString& value : line.Values("source")) {
    if (value.isEmpty()) return QStringLiteral("--source needs a value");
    SetSource(value, options);
  }
  for (const QString& value : line.Values("camera")) options.camera = value;
  for (const QString& value : line.Values("mode"))
    if (!ParseInt(value, 0, 3, options.mode)) return QStringLiteral("--mode takes 0, 1, 2 or 3, not '%1'").arg(value);
  for (const QString& value : line.Values("ticks"))
    if (!ParseInt(value, 0, 100000, options.ticks))
      return QStringLiteral("--ticks takes a whole number from 0 to 100000, not '%1'").arg(value);
  for (const QString& value : line.Values("time-step"))
    if (!ParseNumber(value, 1, 3600000, options.timeStep))
      return QStringLiteral("--time-step takes milliseconds from 1 to 3600000, not '%1'").arg(value);
  for (const QString& value : line.Values("audio-out")) {
    if (value.isEmpty()) return QStringLiteral("--audio-out needs a file name");
    options.audioOut = value;
  }
  for (const QString& value : line.Values("snapshot-dir")) options.snapshotDir = value;
  for (const QString& value : line.Values("input-device")) {
    if (value.isEmpty()) return QStringLiteral("--input-device needs a path or 'auto'");
    options.inputDevice.device = value;
  }
  options.inputDevice.grab = line.IsSet("grab");
  if (options.inputDevice.grab && options.inputDevice.device.isEmpty())
    return QStringLiteral("--grab needs --input-device");
  options.speech = line.IsSet("speech");
  // The service's unit names its profile in the environment.
  if (const QString named = qEnvironmentVariable("EARSIGHT_PROFILE"); !named.isEmpty()) options.profile = named;
  for (const QString& value : line.Values("profile")) options.profile = value;
  return SettingsFile::NameProblem(options.profile);
}

// The profile's settings where the command line gave none.
void TakeProfile(const CommandLine& line, const Settings& settings, RunOptions& options) {
  if (line.Values("mode").isEmpty()) options.mode = settings.mode;
  if (line.Values("time-step").isEmpty()) options.timeStep = settings.timeStepMs;
  if (line.Values("source").isEmpty()) SetSource(settings.source, options);
  if (line.Values("camera").isEmpty()) options.camera = settings.camera;
}

// Whether PATH is what standard output is open on (/dev/stdout, or the file
// or pipe it was redirected to): the sound must not be mixed with the lines.
bool IsStandardOutput(const QString& path) {
  struct stat named {}, out {};
  return ::stat(QFile::encodeName(path).constData(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

// The event of the line a key gives when it is no start, stop or once: the
// settings after it follow; null for keys that do nothing here.
const char* SettingEvent(KeyAction action) {
  constexpr struct {
    KeyAction action;
    const char* event;
  } kEvents[] = {
      {KeyAction::NextMode, "mode"},           {KeyAction::PreviousMode, "mode"},
      {KeyAction::VolumeUp, "volume"},         {KeyAction::VolumeDown, "volume"},
      {KeyAction::BalanceLeft, "balance"},     {KeyAction::BalanceRight, "balance"},
      {KeyAction::Mute, "mute"},               {KeyAction::ToggleSpeech, "speech"},
      {KeyAction::Explain, "explain"},         {KeyAction::SpeakLatency, "latency"},
      {KeyAction::HeadphoneCheck, "introduction"},
      {KeyAction::SpeechSlower, "speech_rate"}, {KeyAction::SpeechFaster, "speech_rate"},
      {KeyAction::SpeechQuieter, "speech_volume"}, {KeyAction::SpeechLouder, "speech_volume"},
      {KeyAction::Help, "help"},                {KeyAction::Quit, "quit"},
  };
  for (const auto& entry : kEvents)
    if (entry.action == action) return entry.event;
  return nullptr;
}

// The help key's words here: the keys a walker needs most, then, pressed
// again, every key.
QString ScreenOffHelpWords(bool all) {
  std::vector<KeyText> table;
  for (const ScreenOffKey& key : ScreenOffKeys())
    table.push_back({key.action, QString::fromLatin1(key.keys), QString::fromLatin1(key.what)});
  if (all) return KeyListLines(table).join(QStringLiteral(". "));
  constexpr KeyAction kMain[] = {KeyAction::StartStop, KeyAction::Once,    KeyAction::NextMode, KeyAction::VolumeUp,
                                 KeyAction::VolumeDown, KeyAction::Mute,   KeyAction::Explain,  KeyAction::ToggleSpeech,
                                 KeyAction::Quit};
  return SpokenKeyHelp(table, FocusedControl{}, kMain, QStringLiteral("Question mark again says every key."));
}

// How often a run that waits for its ticks looks for what no event tells: a
// WAV file that can no longer be written. Ticks, signals, keys and a sound
// failure end the wait themselves; a faster look costs a board's idle CPU.
constexpr int kIdlePollMs = 100;

class Run {
 public:
  // clock: the WAV file's clock, whose frame 0 is the run's beginning, and
  // recording: that file; both null when the sound goes to the device.
  Run(const RunOptions& options, SpokenProgram& program, const PacedClockBackend* clock, const WavWriter* recording)
      : options_(options), program_(program), session_(program.session()), recording_(recording),
        begin_(clock != nullptr ? clock->StartTime() : std::chrono::steady_clock::now()) {
    if (!options_.audioOut.isEmpty() && IsStandardOutput(options_.audioOut)) lines_.SendToStandardError();
    bands_.reserve(7);
    QObject::connect(&session_, &Session::cueIssued, &loop_, [this](const IssuedCue& cue) {
      bands_.insert(bands_.end(), cue.bands.begin(), cue.bands.end());
    });
    QObject::connect(&session_, &Session::errorRaised, &loop_, [this](const QString& message) { error_ = message; });
    QObject::connect(&session_, &Session::generatorMessage, &loop_, [this](const QString& message) {
      GeneratorRefused(message);
    });
    QObject::connect(&session_, &Session::soundFailed, &loop_, [this](const QString& message) { SoundFailed(message); });
    QObject::connect(&session_, &Session::soundRecovered, &loop_, [this] { SoundRecovered(); });
    QObject::connect(&session_, &Session::stateChanged, &loop_, [this] { TellStatus(); });
    QObject::connect(&session_, &Session::tickDone, &loop_, [this] { Ticked(); });
    QObject::connect(&session_, &Session::clickDone, &loop_, [this] {
      ++clicksDone_;
      // Inside a click the click itself counts them; between events the
      // oldest click that waited has ended.
      if (!inClick_) EndAwaitedClicks(1);
    });
    signals_.OnInterrupt = [this] { loop_.quit(); };
    program.OnQuit = [this] {
      quit_ = true;
      loop_.quit();
    };
    program.HelpWords = ScreenOffHelpWords;
    QObject::connect(&session_, &Session::sourceLost, &loop_, [this](const SourceLoss& loss) {
      std::fprintf(stderr, "earsight run: source lost (%s); analysing the fallback frame\n", qPrintable(loss.why));
      sourceLost_ = true;
      TellStatus();
    });
    QObject::connect(&session_, &Session::sourceRecovered, &loop_, [this] {
      std::fprintf(stderr, "earsight run: source is back\n");
      sourceLost_ = false;
      TellStatus();
    });
  }

  ~Run() {
    program_.OnQuit = nullptr;
    program_.HelpWords = nullptr;
  }

  int Execute() {
    session_.SetMode(ModeFromIndex(options_.mode));
    session_.panel().DDSpinEdit2.SetValue(options_.timeStep);
    Handle("start-up", 0, [this] { session_.FormShow(); }, false);
    if (!ReadKeys()) return 2;
    service_.Ready();
    TellStatus();
    // A screen-off start: the first one of a profile begins with the
    // introduction and the headphone check, and the run starts after it.
    // Without a sound server it would be heard by no one: it waits for the
    // sound to come, and the run starts at once.
    SoundOutput& sound = session_.sound();
    if (options_.endless && options_.speech && sound.DeviceExists() && sound.Failure().isEmpty()) {
      program_.FirstRunCheck();
      WaitUntil([this] { return !program_.CheckRunning() || quit_; }, -1, kIdlePollMs);
    }
    if (Interrupted() || quit_ || lines_.Broken()) {
      // Stopped before the run began: nothing was started, nothing to stop.
    } else if (options_.once) {
      Handle("once", 0, [this] { session_.Button2Click(); });
      Drain(false);
      if (session_.State().once == OnceState::Playing) Handle("stop", 0, [this] { session_.Button2Click(); });
    } else {
      // A start key during the introduction started it already, and gave its
      // line then: one press, one start.
      if (session_.State().run != RunState::Repeating) Handle("start", 0, [this] { session_.Button1Click(); });
      if (options_.endless || (session_.Timer1().Enabled() && options_.ticks > 0))
        WaitUntil([this] { return TicksDone() || soundFailed_; }, -1, kIdlePollMs);
      // The acquisitions are done; what they started plays out before Stop,
      // which would halt the tram sound.
      session_.Timer1().SetEnabled(false);
      Drain(false);
      // A key may have stopped it already.
      if (session_.State().run == RunState::Repeating) Handle("stop", 0, [this] { session_.Button1Click(); });
    }
    service_.Stopping();
    // A stopped run keeps in its file the sound that was playing as it stopped.
    if (Interrupted() || quit_ || lines_.Broken()) Drain(true);
    TellUnfinishedClicks();
    if (Interrupted()) return 128 + signals_.Signal();
    if (lines_.Broken()) return lines_.Status();
    return failed_ || RecordingFailed() ? 1 : 0;
  }

 private:
  bool Interrupted() const { return signals_.Signal() != 0; }
  bool TicksDone() const { return !options_.endless && ticks_ >= options_.ticks; }
  bool RecordingFailed() const { return recording_ != nullptr && recording_->Failed(); }
  // Whether the run stops before its work is done.
  bool Ended() const { return Interrupted() || quit_ || lines_.Broken() || RecordingFailed(); }

  // From here on a key can act; false, with the reason on stderr, when the
  // input device cannot be read: the terminal's keys when standard input is
  // one, and the input device's when one is given.
  bool ReadKeys() {
    terminal_ = std::make_unique<TerminalKeys>();
    QObject::connect(terminal_.get(), &TerminalKeys::keyAction, &loop_, [this](KeyAction action) { Key(action); });
    QObject::connect(terminal_.get(), &TerminalKeys::message, &loop_, [](const QString& line) {
      std::fprintf(stderr, "earsight run: %s\n", qPrintable(line));
    });
    if (options_.inputDevice.device.isEmpty()) return true;
    devices_ = std::make_unique<InputDeviceKeys>(options_.inputDevice);
    QObject::connect(devices_.get(), &InputDeviceKeys::keyAction, &loop_, [this](KeyAction action) { Key(action); });
    QObject::connect(devices_.get(), &InputDeviceKeys::message, &loop_, [](const QString& line) {
      std::fprintf(stderr, "earsight run: %s\n", qPrintable(line));
    });
    QString error;
    if (devices_->Start(&error)) return true;
    std::fprintf(stderr, "earsight run: %s\n", qPrintable(error));
    return false;
  }

  // A key through the program, as the windows take it, and the line of what it did.
  void Key(KeyAction action) {
    if (Ended()) return;
    const SessionState before = session_.State();
    const char* event = SettingEvent(action);
    Line kind = Line::Settings;
    switch (action) {
      case KeyAction::OpenGenerator:
      case KeyAction::GeneratorPlay:
      case KeyAction::CloseGenerator:
        return;  // there is no generator window here
      case KeyAction::StartStop:
        event = before.run == RunState::Idle ? "start" : "stop";
        kind = Line::Analysis;
        break;
      case KeyAction::Once:
        event = before.once == OnceState::Playing ? "stop" : "once";
        kind = Line::Analysis;
        break;
      default:
        break;
    }
    Forget();
    // A key during the introduction skips it first; its line says so.
    if (program_.CheckRunning() && action != KeyAction::Quit) {
      program_.SkipCheck();
      Report("introduction_skipped", 0, Line::Settings);
      Forget();
    }
    const int64_t clicksBefore = clicksDone_;
    inClick_ = true;
    program_.Act(action);
    inClick_ = false;
    if (kind == Line::Analysis && AwaitsItsEnd(clicksBefore, event, 0, true)) return;
    if (!error_.isNull()) failed_ = true;
    // A mode the user chose is kept for the next run; one the command line gave is not.
    if (const int mode = ModeIndex(session_.Mode()); mode != ModeIndex(before.mode) && mode >= 0)
      program_.keptSettings().Change([mode](Settings& settings) { settings.mode = mode; });
    if (event != nullptr) Report(event, 0, kind);
    Forget();
  }

  // The generator's device message is this event's error, as a handler's error would be.
  void GeneratorRefused(const QString& message) {
    if (error_.isNull()) error_ = message;
    failed_ = true;
  }

  // The sound output broke down (or there was none to begin with): told once
  // on stderr as an error, and by the next line unless a handler's error came
  // with it. A run of ticks ends: nothing more can be heard, and nothing is
  // waited for before Stop. A screen-off run goes on, its status says that it
  // waits, and its sound comes back with the sound server.
  void SoundFailed(const QString& message) {
    unreportedFailure_ = message;
    soundWaiting_ = true;
    TellStatus();
    if (options_.endless) return;
    soundFailed_ = true;
    loop_.quit();
    failed_ = true;
    session_.Timer1().SetEnabled(false);
  }

  // The sound plays again. An introduction the first start could not make
  // heard is given now.
  void SoundRecovered() {
    soundWaiting_ = false;
    TellStatus();
    if (!options_.endless) return;
    std::fprintf(stderr, "earsight run: sound is back\n");
    if (options_.speech) program_.FirstRunCheck();
  }

  // What the service manager shows for the run (systemctl status).
  void TellStatus() {
    const SessionState& state = session_.State();
    QStringList parts;
    parts << (state.run == RunState::Repeating ? QStringLiteral("Running in mode %1").arg(ModeIndex(state.mode))
                                               : QStringLiteral("Stopped"));
    if (soundWaiting_) parts << QStringLiteral("waiting for the sound server");
    if (sourceLost_) parts << QStringLiteral("source lost, analysing the fallback frame");
    service_.Status(parts.join(QStringLiteral("; ")));
  }

  // The event's error; else a sound failure that no line has carried yet; else
  // a WAV file that can no longer be completed, reported once.
  QString ErrorToReport() {
    if (!error_.isNull()) return error_;
    if (!unreportedFailure_.isNull()) return std::exchange(unreportedFailure_, QString());
    if (!RecordingFailed() || recordingReported_) return error_;
    recordingReported_ = true;
    return recording_->Error();
  }

  // A tick the session ran (the ones the cycle drops while busy are no ticks of the run).
  void Ticked() {
    if (TicksDone()) return;
    ticks_ += 1;
    if (!error_.isNull()) failed_ = true;
    Report("tick", ticks_);
    Forget();
    if (TicksDone() || Ended()) {
      session_.Timer1().SetEnabled(false);
      loop_.quit();
    }
  }

  // What the session told since the last report.
  void Forget() {
    error_ = QString();
    bands_.clear();
    figures_ = program_.latency().Total();
  }

  // Runs one handler through the session's guard, as the windows do, and reports it.
  void Handle(const char* event, int tick, const std::function<void()>& handler, bool report = true) {
    Forget();
    const int64_t before = clicksDone_;
    inClick_ = true;
    // The guard reports errors through errorRaised; its result says the same.
    if (!session_.Guarded(handler)) failed_ = true;
    inClick_ = false;
    if (AwaitsItsEnd(before, event, tick, report)) {
      const uint64_t serial = awaitedClicks_.back().serial;
      WaitUntil([this, serial] {
        return std::none_of(awaitedClicks_.begin(), awaitedClicks_.end(),
                            [serial](const AwaitedClick& click) { return click.serial == serial; });
      }, -1);
      return;
    }
    if (!error_.isNull()) failed_ = true;
    if (report) Report(event, tick);
    Forget();
  }

  // A click whose source has not brought its first frame (or that waits
  // behind one that has not) goes on when it comes: its line tells what it did
  // once it has ended, with its error. Clicks end in the order they waited.
  // The clicks that ended inside this one (a Stop ends the click that waited)
  // are told first. True when this click's line waits for its end.
  bool AwaitsItsEnd(int64_t clicksBefore, const char* event, int tick, bool report) {
    const int64_t ended = clicksDone_ - clicksBefore;
    if (ended == 0 && session_.HandlerWaiting()) {
      awaitedClicks_.push_back({++clickSerial_, event, tick, report});
      return true;
    }
    if (ended > 1) EndAwaitedClicks(ended - 1);
    return false;
  }

  // Clicks that still wait for their source's first frame as the run ends
  // never go on: each still gets its line, which says so. The user ended the
  // run: no failure of the run's.
  void TellUnfinishedClicks() {
    for (const AwaitedClick& click : std::exchange(awaitedClicks_, {})) {
      error_ = QStringLiteral("The run ended before the source's first frame came.");
      if (click.report) Report(click.event, click.tick);
      Forget();
    }
  }

  void EndAwaitedClicks(int64_t count) {
    for (; count > 0 && !awaitedClicks_.empty(); --count) {
      const AwaitedClick click = awaitedClicks_.front();
      awaitedClicks_.pop_front();
      if (!error_.isNull()) failed_ = true;
      if (click.report) Report(click.event, click.tick);
      Forget();
    }
  }

  // What a line carries after the fields every line has.
  enum class Line { Analysis, Settings };

  void Report(const char* event, int tick, Line kind = Line::Analysis) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin_).count();
    JsonWriter json(JsonWriter::Layout::Inline);
    const int mode = ModeIndex(session_.Mode());
    json.Key("event").String(QLatin1String(event));
    json.Key("mode").Integer(mode);
    json.Key("tick").Integer(tick);
    json.Key("ms").Number(ms);
    json.Key("MaxX").Integer(session_.frames().frame().MaxX);
    json.Key("MaxY").Integer(session_.frames().frame().MaxY);
    // Frame to first cue sample (balance written, first pulse queued); null when the event gave no cue.
    json.Key("latency_ms");
    if (program_.latency().Total() != figures_) json.Number(program_.latency().Last());
    else json.Null();
    const GrabOrigin& grab = session_.frames().LastGrab();
    json.Key("fallback").Bool(grab.fallback);
    json.Key("frame_age_ms");
    if (grab.frameAgeMs) json.Number(*grab.frameAgeMs);
    else json.Null();
    json.Key("error");
    if (const QString error = ErrorToReport(); error.isNull()) json.Null();
    else json.String(error);
    if (kind == Line::Settings) {
      json.Key("DDSpinEdit1").Number(session_.panel().DDSpinEdit1.Value());
      json.Key("ScrollBar1").Integer(session_.panel().ScrollBar1.Position());
      json.Key("volume").BeginArray().Integer(session_.sound().volume().Left()).Integer(session_.sound().volume().Right()).End();
      json.Key("muted").Bool(session_.Muted());
      json.Key("speech").Bool(program_.Speaking());
    } else if (mode == 3) {
      json.Key("birds").BeginArray();
      for (const BirdBand& band : bands_) WriteBirdBand(json, band);
      json.End();
      // Sweeps that fell due while the voice spoke, since the run began.
      json.Key("sweeps_skipped").Integer(session_.SweepsSkipped());
    } else {
      json.Key("ScrollBar1").Integer(session_.panel().ScrollBar1.Position());
      json.Key("volume").BeginArray().Integer(session_.sound().volume().Left()).Integer(session_.sound().volume().Right()).End();
    }
    lines_.Write(json.Finish());
  }

  // Runs the event loop (timer ticks, signals) until the condition holds, the
  // time is up (a negative limit waits without one) or the run is interrupted,
  // looking every pollMs.
  void WaitUntil(const std::function<bool()>& condition, int limitMs, int pollMs = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (condition() || Ended() || (limitMs >= 0 && std::chrono::steady_clock::now() >= deadline)) loop_.quit();
    });
    poll.start(pollMs);
    if (!condition() && !Ended()) loop_.exec();
  }

  // Lets the started sound play out: a tram sound played once to its end (or,
  // after an interruption, only briefly), one that goes round for the last
  // tick's time step, and the queued pulses, then what the device still holds.
  void Drain(bool brief) {
    SoundOutput& sound = session_.sound();
    SoundOutput::PlayOut playOut(sound);
    auto playedOut = [&] { return soundFailed_ || playOut.Done(); };
    if (brief) {
      signals_.OnInterrupt = nullptr;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      QEventLoop loop;
      while (!playedOut() && std::chrono::steady_clock::now() < until)
        loop.processEvents(QEventLoop::AllEvents, 5);
      return;
    }
    WaitUntil(playedOut, sound.RemainingMs() + 2000);
    // The last tick's balance is heard for a time step, as every other tick's.
    if (const TramPlayer& tram = sound.tram(); tram.IsPlaying() && tram.IsLooping())
      WaitUntil([] { return false; }, static_cast<int>(session_.Timer1().Interval()));
  }

  const RunOptions& options_;
  SpokenProgram& program_;
  Session& session_;
  const WavWriter* recording_;
  const std::chrono::steady_clock::time_point begin_;
  SignalWatch signals_;
  // After signals_: the terminal's mode is restored by this reader, not by a handler of its own.
  std::unique_ptr<TerminalKeys> terminal_;
  std::unique_ptr<InputDeviceKeys> devices_;
  bool quit_ = false;  // by the quit key
  // Told when the run is under way and when it ends, and pinged from this
  // thread's event loop, so that a run that hangs is restarted.
  ServiceNotifier service_;
  EventLines lines_{"run"};
  bool recordingReported_ = false;
  QEventLoop loop_;
  std::vector<BirdBand> bands_;
  QString error_;
  bool failed_ = false;
  bool soundFailed_ = false;
  bool soundWaiting_ = false;  // the sound output is down; it is tried again
  bool sourceLost_ = false;
  QString unreportedFailure_;
  int ticks_ = 0;
  // The clicks whose lines wait for their ends, oldest first.
  struct AwaitedClick {
    uint64_t serial;
    const char* event;
    int tick;
    bool report;
  };
  std::deque<AwaitedClick> awaitedClicks_;
  uint64_t clickSerial_ = 0;
  int64_t clicksDone_ = 0;  // the session's clickDone so far
  bool inClick_ = false;    // a click of this run's is under way
  long long figures_ = 0;  // latency figures before the reported event
};

// The longest a run's WAV file may grow: the ticks as planned, and hours to
// spare for late ticks and the sound played out after them. A run that may
// outgrow a plain WAV file (about 6.7 hours), as one without end may, is
// written as RF64.
int64_t MostFrames(const RunOptions& options) {
  if (options.endless) return INT64_MAX;
  constexpr double kSpareMs = 4 * 3600 * 1000.0;
  const double plannedMs = options.once ? 0 : 2000 + options.ticks * options.timeStep;
  return static_cast<int64_t>((plannedMs + kSpareMs) * kSampleRate / 1000);
}

}  // namespace

int RunRun(const QStringList& args) {
  CommandLine line({"source=", "camera=", "mode=", "ticks=", "forever", "time-step=", "once", "audio-out=",
                    "snapshot-dir=", "input-device=", "grab", "profile=", "speech", "h", "help"});
  const std::optional<UsageError> misuse = line.Parse(args);
  if (line.WantsHelp()) {
    std::fputs(qPrintable(QString::fromUtf8(kHelp).arg(ScreenOffKeyHelpLines().join(QLatin1Char('\n')) + QLatin1Char('\n'))),
               stdout);
    return 0;
  }
  RunOptions options;
  const QString usage = misuse ? misuse->message : Read(line, options);
  if (!usage.isEmpty()) {
    std::fprintf(stderr, "earsight run: %s\nTry 'earsight run --help'.\n", qPrintable(usage));
    return 2;
  }
  const Settings settings = LoadProfile(options.profile);
  TakeProfile(line, settings, options);

  // A reader of the event lines that leaves is noticed at the next line, not by being killed mid-file.
  std::signal(SIGPIPE, SIG_IGN);
  WavWriter wav;
  std::unique_ptr<PacedClockBackend> clock;
  if (!options.audioOut.isEmpty()) {
    if (!wav.Open(options.audioOut, MostFrames(options))) {
      std::fprintf(stderr, "earsight run: %s\n", qPrintable(wav.Error()));
      return 1;
    }
    clock = std::make_unique<PacedClockBackend>(&wav);
  }
  StderrMessages messages;
  FallbackDriver fallback;
  ProgramOptions programOptions;
  programOptions.source = options.source;
  programOptions.source.camera = options.camera;
  programOptions.profile = options.profile;
  programOptions.profileSettings = &settings;
  programOptions.speech = options.speech;
  programOptions.snapshotDir =
      options.snapshotDir.isEmpty() ? qEnvironmentVariable("EARSIGHT_SNAPSHOT_DIR") : options.snapshotDir;
  programOptions.messages = &messages;
  if (options.fallback) programOptions.driver = &fallback;
  programOptions.audioBackend = clock.get();

  int status = 0;
  {
    SpokenProgram program(programOptions);
    // The file keeps the run's timing from its beginning, silences included.
    if (clock) program.session().sound().EnsureRunning();
    Run run(options, program, clock.get(), clock ? &wav : nullptr);
    status = run.Execute();
  }  // the program stops its sound before the file is completed
  if (clock) {
    wav.Close();
    if (!wav.Error().isEmpty()) {
      std::fprintf(stderr, "earsight run: %s\n", qPrintable(wav.Error()));
      if (status == 0) status = 1;
    }
  }
  return status;
}

}  // namespace earsight
