// 'earsight run' as a user runs it: the real program, its JSON lines, its exit
// status and the WAV file of everything it played.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <pty.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "audio/SpeechVoice.h"
#include "cue/TramPlayer.h"
#include "platform/AudioFormat.h"
#include "speech/FliteSynthesizer.h"
#include "speech/SpokenMessages.h"
#include "support/BirdPulses.h"
#include "support/NotifySocket.h"
#include "support/SmallDisk.h"
#include "support/StreamServer.h"
#include "support/WavFile.h"

#include <sndfile.h>

namespace earsight {
namespace {

using testing::ReadWav;

const QString kDemo = QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/demo-tram.avi");

struct Result {
  int status = -1;
  QString err;
  QByteArray out;
  std::vector<QJsonObject> lines;
  QJsonObject Event(const char* name) const {
    for (const QJsonObject& line : lines)
      if (line[QLatin1String("event")].toString() == QLatin1String(name)) return line;
    return {};
  }
  std::vector<QJsonObject> Ticks() const {
    std::vector<QJsonObject> ticks;
    for (const QJsonObject& line : lines)
      if (line[QLatin1String("event")].toString() == QLatin1String("tick")) ticks.push_back(line);
    return ticks;
  }
};

// The six generator fields a printed band of the bird sweep carries.
testing::PulseFields FieldsOf(const QJsonObject& bird) {
  testing::PulseFields f;
  f.seLfreq = bird[QLatin1String("seLfreq")].toInt();
  f.seRfreq = bird[QLatin1String("seRfreq")].toInt();
  f.se1LLev = bird[QLatin1String("se1LLev")].toInt();
  f.se1RLev = bird[QLatin1String("se1RLev")].toInt();
  f.se2LLev = bird[QLatin1String("se2LLev")].toInt();
  f.se2RLev = bird[QLatin1String("se2RLev")].toInt();
  return f;
}

constexpr int64_t kPulseFrames = 1024;

// The seven pulses of each tick's sweep, as its printed fields give them.
std::vector<std::vector<std::vector<int16_t>>> SweepsOf(const std::vector<QJsonObject>& ticks) {
  std::vector<std::vector<std::vector<int16_t>>> sweeps;
  for (const QJsonObject& tick : ticks) {
    sweeps.emplace_back();
    for (const QJsonValue& bird : tick[QLatin1String("birds")].toArray())
      sweeps.back().push_back(testing::ExpectedPulse(FieldsOf(bird.toObject()), 0xFFFFFFFFu));  // fresh settings: full volume
  }
  return sweeps;
}

// A pulse found in a run's file: whose it is (0-based tick and band) and where it starts.
struct HeardPulse {
  int tick = -1, band = -1;
  int64_t at = -1;
};

// Every pulse in the file, in the order heard, each taken as the earliest pulse
// of the sweeps that comes after the one heard before it. Ends at the first
// sound that is no such pulse, which is returned with tick -1.
std::vector<HeardPulse> HeardPulses(const std::vector<int16_t>& samples,
                                    const std::vector<std::vector<std::vector<int16_t>>>& sweeps) {
  const int64_t frames = static_cast<int64_t>(samples.size()) / 2;
  auto silent = [&](int64_t f) { return samples[2 * f] == 0 && samples[2 * f + 1] == 0; };
  std::vector<HeardPulse> heard;
  int64_t from = 0;
  while (true) {
    int64_t sound = from;
    while (sound < frames && silent(sound)) ++sound;
    if (sound == frames) return heard;
    // A pulse may begin with a silent frame or two: its start lies a little before its first sound.
    HeardPulse next;
    for (int64_t start = std::max(from, sound - 4); start <= sound && next.tick < 0; ++start) {
      if (start + kPulseFrames > frames) break;
      const HeardPulse& last = heard.empty() ? HeardPulse{0, -1, 0} : heard.back();
      for (int t = last.tick; t < static_cast<int>(sweeps.size()) && next.tick < 0; ++t) {
        for (int b = t == last.tick ? last.band + 1 : 0; b < static_cast<int>(sweeps[t].size()); ++b) {
          if (std::equal(sweeps[t][b].begin(), sweeps[t][b].end(), samples.begin() + 2 * start)) {
            next = {t, b, start};
            break;
          }
        }
      }
    }
    if (next.tick < 0) {
      heard.push_back({-1, -1, sound});
      return heard;
    }
    heard.push_back(next);
    from = next.at + kPulseFrames;
  }
}

constexpr int64_t kNoSound = INT64_MIN;

// The frame of a run's file at which the tram sound's first frame (silent or
// not) plays, placed by the first sound in the file.
int64_t TramSoundStart(const testing::WavFile& wav, const testing::WavFile& source) {
  const auto first = std::find_if(wav.samples.begin(), wav.samples.end(), [](int16_t s) { return s != 0; });
  if (first == wav.samples.end()) return kNoSound;
  const int64_t sourceFrames = static_cast<int64_t>(source.samples.size()) / 2;
  int64_t lead = 0;  // leading silent frames of the source
  while (lead < sourceFrames && source.samples[2 * lead] == 0 && source.samples[2 * lead + 1] == 0) ++lead;
  return (first - wav.samples.begin()) / 2 - lead;
}

// The level of each half second of frames [from, to) of a file: the root mean
// square of both channels, on the scale of a full-scale sample (1.0).
std::vector<double> HalfSecondLevels(const testing::WavFile& wav, int64_t from, int64_t to) {
  constexpr int64_t kHalfSecond = 22050;
  std::vector<double> levels;
  for (int64_t start = from; start + kHalfSecond <= to; start += kHalfSecond) {
    double power = 0;
    for (int64_t i = 2 * start; i < 2 * (start + kHalfSecond); ++i) power += double(wav.samples[i]) * wav.samples[i];
    levels.push_back(std::sqrt(power / (2 * kHalfSecond)) / 32768.0);
  }
  return levels;
}

// The tram sound's quietest half second is far above this; a cue that fell
// silent is far below it.
constexpr double kTramFloor = 0.01;

int LargestStep(const std::vector<int16_t>& samples, size_t from, size_t to) {
  int largest = 0;
  for (size_t i = std::max<size_t>(from, 2); i < std::min(to, samples.size()); ++i)
    largest = std::max(largest, std::abs(samples[i] - samples[i - 2]));
  return largest;
}

class RunCommand : public ::testing::Test {
 protected:
  // The program in a folder of its own, with fresh user settings (full volume).
  void Prepare() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const auto& [name, value] : environment) {
      if (value.isNull()) env.remove(name);
      else env.insert(name, value);
    }
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
  }
  void Start(const QStringList& args) {
    Prepare();
    process.start(QStringLiteral(EARSIGHT_BINARY), QStringList{QStringLiteral("run")} + args);
    ASSERT_TRUE(process.waitForStarted());
  }
  // Reads the JSON lines, unless the output is the help text.
  Result Finish(bool json = true) {
    Result result;
    EXPECT_TRUE(process.waitForFinished(60000));
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    result.out = process.readAllStandardOutput();
    for (const QByteArray& line : result.out.split('\n')) {
      if (line.isEmpty() || !json) continue;
      QJsonParseError error;
      const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
      EXPECT_TRUE(doc.isObject()) << "not a JSON object: " << line.toStdString();
      result.lines.push_back(doc.object());
    }
    return result;
  }
  Result Run(const QStringList& args, bool json = true) {
    Start(args);
    return Finish(json);
  }
  // Reads the lines of a started run until one satisfies the condition; false
  // if the run ended (or a minute passed) before.
  bool ReadUntil(const std::function<bool(const QJsonObject&)>& condition) {
    for (;;) {
      while (process.canReadLine()) {
        const QByteArray line = process.readLine();
        read += line;
        if (condition(QJsonDocument::fromJson(line).object())) return true;
      }
      if (!process.waitForReadyRead(60000)) return false;
    }
  }
  QString File(const char* name) const { return dir.filePath(QLatin1String(name)); }
  QStringList Snapshots() const { return {QStringLiteral("--snapshot-dir"), File("snapshots")}; }

  QTemporaryDir dir;
  QProcess process;
  QByteArray read;  // the lines ReadUntil took
  std::vector<std::pair<QString, QString>> environment;  // set for the program; a null value unsets
};

bool IsTick(const QJsonObject& line) { return line[QLatin1String("event")].toString() == QLatin1String("tick"); }
bool Fallback(const QJsonObject& line) { return line[QLatin1String("fallback")].toBool(); }

// The lines of stderr that begin with this text.
int CountLines(const QString& err, const QString& beginning) {
  int count = 0;
  for (const QString& line : err.split(QLatin1Char('\n'))) count += line.startsWith(beginning);
  return count;
}

TEST_F(RunCommand, BadUsageExitsWith2AndRunsNothing) {
  const QStringList cases[] = {{QStringLiteral("--mode"), QStringLiteral("4")},
                               {QStringLiteral("--mode"), QStringLiteral("-1")},
                               {QStringLiteral("--ticks"), QStringLiteral("-1")},
                               {QStringLiteral("--ticks"), QStringLiteral("x")},
                               {QStringLiteral("--time-step"), QStringLiteral("0")},
                               {QStringLiteral("--time-step"), QStringLiteral("nan")},
                               {QStringLiteral("--source")},
                               {QStringLiteral("--audio-out"), QString()},
                               {QStringLiteral("--colour"), QStringLiteral("red")},
                               {QStringLiteral("extra")}};
  for (const QStringList& args : cases) {
    const Result result = Run(args);
    EXPECT_EQ(result.status, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(result.lines.empty()) << args.join(' ').toStdString();
    EXPECT_TRUE(result.err.contains(QLatin1String("earsight run --help"))) << result.err.toStdString();
  }
  const Result help = Run({QStringLiteral("--help")}, false);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.startsWith("Usage: earsight run"));
}

// No sound server: the sound output starts all the same and waits for one, and
// the failure it tells is the error of the next event line (Stop), told once
// on stderr; the run ends with status 1 (a service starts it again).
TEST_F(RunCommand, WithNoSoundServerTheFailureIsStopsErrorAndExitsWith1) {
  environment = {{QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + File("none")},
                 {QStringLiteral("XDG_RUNTIME_DIR"), dir.path()}};
  const QString failure = QStringLiteral("Sound output failed: no sound server");
  for (const char* mode : {"0", "3"}) {
    const Result result = Run(QStringList{QStringLiteral("--source"), QStringLiteral("fallback"), QStringLiteral("--mode"),
                                          QLatin1String(mode), QStringLiteral("--ticks"), QStringLiteral("2"),
                                          QStringLiteral("--time-step"), QStringLiteral("100")} +
                              Snapshots());
    EXPECT_EQ(result.status, 1) << "mode " << mode;
    ASSERT_GE(result.lines.size(), 2u) << "start and stop: " << result.out.toStdString();
    EXPECT_EQ(result.lines.front()[QLatin1String("event")].toString(), QStringLiteral("start"));
    EXPECT_EQ(result.lines.back()[QLatin1String("event")].toString(), QStringLiteral("stop"));
    // The run ends at the failure, whichever tick it came after; a tick before
    // it in mode 3 finds no device for its pulses.
    const QString noDevice = QLatin1String(mode) == QLatin1String("3") ? QStringLiteral("Ошибка аудиоустройства") : QString();
    for (const QJsonObject& line : result.lines) {
      const QString error = line[QLatin1String("error")].toString();
      if (&line == &result.lines.back()) EXPECT_EQ(error, failure) << "mode " << mode;
      else EXPECT_TRUE(error.isEmpty() || error == noDevice) << "mode " << mode << ": " << result.out.toStdString();
    }
    QStringList own;
    for (const QString& line : result.err.split(QLatin1Char('\n')))
      if (line.startsWith(QLatin1String("earsight"))) own << line;
    EXPECT_EQ(own.count(QStringLiteral("earsight: %1.").arg(failure)), 1) << "once: " << result.err.toStdString();
  }
}

TEST_F(RunCommand, UnwritableAudioOutFailsBeforeRunning) {
  const Result result = Run({QStringLiteral("--source"), QStringLiteral("fallback"), QStringLiteral("--once"),
                             QStringLiteral("--audio-out"), File("no/such/folder/out.wav")});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.lines.empty());
  EXPECT_TRUE(result.err.contains(QLatin1String("no/such/folder/out.wav"))) << result.err.toStdString();
}

// A source that cannot be read is no error: each grab falls back to the
// fallback frame, as with no capture at all, and the same birds are heard.
TEST_F(RunCommand, UnreadableSourceFallsBackToTheFallbackFrame) {
  const Result fallback = Run(QStringList{QStringLiteral("--source"), QStringLiteral("fallback"), QStringLiteral("--once"),
                                          QStringLiteral("--audio-out"), File("a.wav")} + Snapshots());
  ASSERT_EQ(fallback.status, 0) << fallback.err.toStdString();
  const Result missing = Run(QStringList{QStringLiteral("--source"), File("missing.avi"), QStringLiteral("--once"),
                                         QStringLiteral("--audio-out"), File("b.wav")} + Snapshots());
  ASSERT_EQ(missing.status, 0) << missing.err.toStdString();
  const QJsonObject a = fallback.Event("once"), b = missing.Event("once");
  ASSERT_FALSE(a.isEmpty());
  EXPECT_TRUE(a[QLatin1String("error")].isNull());
  EXPECT_TRUE(b[QLatin1String("error")].isNull());
  EXPECT_EQ(a[QLatin1String("birds")].toArray().size(), 7);
  EXPECT_EQ(a[QLatin1String("birds")], b[QLatin1String("birds")]);
  EXPECT_EQ(a[QLatin1String("MaxX")], b[QLatin1String("MaxX")]);
}

// Where the fallback frame is put and the snapshots go: the option's folder,
// else EARSIGHT_SNAPSHOT_DIR's, else "earsight" in the user's pictures folder.
TEST_F(RunCommand, TheSnapshotFolderIsTheOptionsTheEnvironmentsOrInThePicturesFolder) {
  const struct {
    const char* name;  // also the case's folder, which holds its home and the others
    bool variable;     // EARSIGHT_SNAPSHOT_DIR set to the case's "variable", or unset
    bool option;       // --snapshot-dir the case's "option"
    const char* folder;
  } cases[] = {
      {"neither", false, false, "home/Pictures/earsight"},
      {"variable", true, false, "variable"},
      {"both", true, true, "option"},
  };
  const char* const candidates[] = {"home/Pictures/earsight", "variable", "option"};
  for (const auto& c : cases) {
    const auto under = [&](const char* path) { return File(c.name) + QLatin1Char('/') + QLatin1String(path); };
    ASSERT_TRUE(QDir().mkpath(under("home")));
    environment = {{QStringLiteral("HOME"), under("home")},
                   {QStringLiteral("EARSIGHT_SNAPSHOT_DIR"), c.variable ? under("variable") : QString()}};
    QStringList args = {QStringLiteral("--source"), QStringLiteral("fallback"), QStringLiteral("--once"),
                        QStringLiteral("--audio-out"), under("once.wav")};
    if (c.option) args << QStringLiteral("--snapshot-dir") << under("option");
    const Result result = Run(args);
    ASSERT_EQ(result.status, 0) << c.name << ": " << result.err.toStdString();
    EXPECT_EQ(result.Event("once")[QLatin1String("MaxX")].toInt(), 351) << c.name;
    // The bundled frame put there, analysed, and one snapshot of it beside it;
    // no other folder made.
    const QStringList pictures = QDir(under(c.folder)).entryList({QStringLiteral("*.bmp")}, QDir::Files);
    EXPECT_EQ(pictures.size(), 2) << c.name << ": " << pictures.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(pictures.contains(QStringLiteral("08.05.2007 - 17.33.19.bmp"))) << c.name;
    for (const char* other : candidates)
      if (QLatin1String(other) != QLatin1String(c.folder)) EXPECT_FALSE(QFileInfo::exists(under(other))) << c.name << ": " << other;
  }
}

// A live source of a run: a "gst:" test pattern, or the demo video sent by a
// stream server on 127.0.0.1 as a phone or an IP camera would send it.
struct LiveSource {
  const char* name;
  std::optional<testing::StreamServer::Kind> stream;  // else the test pattern
  const char* mode;
  const char* changing;  // a field that follows the picture
  // An RTSP client sets up its session and, for H.264, waits for a key frame:
  // the first frame may come after the first tick, which then falls back.
  bool firstTickMayFallBack;
};

// The stream servers, each sending the demo video.
const LiveSource kStreams[] = {
    {"HttpMjpeg", testing::StreamServer::Kind::HttpMjpeg, "0", "ScrollBar1", false},
    {"RtspH264", testing::StreamServer::Kind::RtspH264, "0", "ScrollBar1", true},
    {"RtspMjpeg", testing::StreamServer::Kind::RtspMjpeg, "0", "ScrollBar1", true},
};

std::vector<LiveSource> LiveSources() {
  std::vector<LiveSource> sources = {{"TestPattern", std::nullopt, "3", "birds", false}};
  sources.insert(sources.end(), std::begin(kStreams), std::end(kStreams));
  return sources;
}

std::string LiveSourceName(const ::testing::TestParamInfo<LiveSource>& info) { return info.param.name; }
void PrintTo(const LiveSource& source, std::ostream* out) { *out << source.name; }

class LiveRun : public RunCommand, public ::testing::WithParamInterface<LiveSource> {};

// Once the first frame came, every tick analyses a frame of the source, not
// the fallback, says how old it was, and the frames change as the picture moves.
TEST_P(LiveRun, AnalysesTheSourcesFramesTickByTick) {
  const LiveSource& live = GetParam();
  std::optional<testing::StreamServer> server;
  QString source = QStringLiteral("gst:videotestsrc is-live=true pattern=ball ! video/x-raw,framerate=25/1");
  if (live.stream) {
    server.emplace(*live.stream);
    ASSERT_TRUE(server->Start());
    source = server->Url();
  }
  const Result result = Run(QStringList{QStringLiteral("--source"), source, QStringLiteral("--mode"),
                                        QLatin1String(live.mode), QStringLiteral("--ticks"), QStringLiteral("10"),
                                        QStringLiteral("--time-step"), QStringLiteral("300"),
                                        QStringLiteral("--audio-out"), File("live.wav")} + Snapshots());
  ASSERT_EQ(result.status, 0) << result.err.toStdString();
  EXPECT_EQ(result.err, QString());
  const std::vector<QJsonObject> ticks = result.Ticks();
  ASSERT_EQ(ticks.size(), 10u);
  const auto firstLive = std::find_if_not(ticks.begin(), ticks.end(), Fallback);
  EXPECT_LE(firstLive - ticks.begin(), live.firstTickMayFallBack ? 1 : 0) << result.out.toStdString();
  std::set<QString> seen;
  for (auto tick = firstLive; tick != ticks.end(); ++tick) {
    EXPECT_FALSE(Fallback(*tick)) << (*tick)[QLatin1String("tick")].toInt();
    EXPECT_TRUE((*tick)[QLatin1String("frame_age_ms")].isDouble());
    EXPECT_GE((*tick)[QLatin1String("frame_age_ms")].toDouble(), 0.0);
    seen.insert(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), (*tick)[QLatin1String(live.changing)]}})
                                      .toJson(QJsonDocument::Compact)));
  }
  EXPECT_GE(seen.size(), 3u) << "the analysed frames change";
}

INSTANTIATE_TEST_SUITE_P(Sources, LiveRun, ::testing::ValuesIn(LiveSources()), LiveSourceName);

// The demo video plays at its own pace; its end is told once, the ticks meanwhile
// analyse the fallback frame, and it plays again from its start, told back once.
// The run outlasts it twice.
TEST_F(RunCommand, AVideoThatEndsIsToldOnceAndPlaysAgain) {
  const Result result = Run(QStringList{QStringLiteral("--source"), kDemo, QStringLiteral("--mode"), QStringLiteral("0"),
                                        QStringLiteral("--ticks"), QStringLiteral("30"), QStringLiteral("--time-step"),
                                        QStringLiteral("400"), QStringLiteral("--audio-out"), File("ended.wav")} +
                            Snapshots());
  ASSERT_EQ(result.status, 0) << result.err.toStdString();
  // Its first end told, then its return; from then on it loops without news,
  // however often the run outlasts it.
  EXPECT_EQ(result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{QStringLiteral("earsight run: source lost (the video ended); analysing the fallback frame"),
                         QStringLiteral("earsight run: source is back")}));
  const std::vector<QJsonObject> ticks = result.Ticks();
  ASSERT_EQ(ticks.size(), 30u);
  EXPECT_FALSE(Fallback(ticks.front()));
  const auto ended = std::find_if(ticks.begin(), ticks.end(), Fallback);
  ASSERT_NE(ended, ticks.end()) << "the video ended within the run";
  const auto again = std::find_if_not(ended, ticks.end(), Fallback);
  ASSERT_NE(again, ticks.end()) << "played again";
  EXPECT_LE(again - ended, 8) << "back within three seconds of its end";
  for (const QJsonObject& tick : ticks)
    EXPECT_EQ(tick[QLatin1String("frame_age_ms")].isNull(), Fallback(tick)) << tick[QLatin1String("tick")].toInt();
}

// A source that cannot work: told once, each grab falls back, and the run
// itself goes well (status 0), as with no capture at all.
TEST_F(RunCommand, ASourceThatFailsIsToldOnceAndEveryGrabFallsBack) {
  const QString sources[] = {QStringLiteral("gst:no-such-element ! videoconvert"), File("missing.avi"),
                             QStringLiteral("gst:videotestsrc ! audioconvert")};
  for (const QString& source : sources) {
    SCOPED_TRACE(source.toStdString());
    const Result result = Run(QStringList{QStringLiteral("--source"), source, QStringLiteral("--mode"), QStringLiteral("3"),
                                          QStringLiteral("--ticks"), QStringLiteral("2"), QStringLiteral("--time-step"),
                                          QStringLiteral("100"), QStringLiteral("--audio-out"), File("failed.wav")} +
                              Snapshots());
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(CountLines(result.err, QStringLiteral("earsight run: source lost (")), 1) << result.err.toStdString();
    ASSERT_EQ(result.lines.size(), 4u);
    for (const QJsonObject& line : result.lines) {
      EXPECT_TRUE(Fallback(line));
      EXPECT_TRUE(line[QLatin1String("frame_age_ms")].isNull());
      EXPECT_TRUE(line[QLatin1String("error")].isNull());
    }
  }
}

// The phone's server stops during a run and starts again: the loss is told
// once, the ticks fall back meanwhile, and the return is told once.
class StoppingStream : public RunCommand, public ::testing::WithParamInterface<LiveSource> {};

TEST_P(StoppingStream, IsToldLostAndBack) {
  testing::StreamServer server(*GetParam().stream);
  ASSERT_TRUE(server.Start());
  Start(QStringList{QStringLiteral("--source"), server.Url(), QStringLiteral("--mode"), QStringLiteral("0"),
                    QStringLiteral("--ticks"), QStringLiteral("100000"), QStringLiteral("--time-step"),
                    QStringLiteral("200"), QStringLiteral("--audio-out"), File("stops.wav")} +
        Snapshots());
  ASSERT_TRUE(ReadUntil([](const QJsonObject& line) { return IsTick(line) && !Fallback(line); })) << read.toStdString();
  server.Stop();
  ASSERT_TRUE(ReadUntil([](const QJsonObject& line) { return IsTick(line) && Fallback(line); })) << read.toStdString();
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(ReadUntil([](const QJsonObject& line) { return IsTick(line) && !Fallback(line); })) << read.toStdString();
  ::kill(static_cast<pid_t>(process.processId()), SIGINT);
  const Result result = Finish(false);
  EXPECT_EQ(result.status, 128 + SIGINT) << result.err.toStdString();
  EXPECT_EQ(CountLines(result.err, QStringLiteral("earsight run: source lost (")), 1) << result.err.toStdString();
  EXPECT_EQ(CountLines(result.err, QStringLiteral("earsight run: source is back")), 1) << result.err.toStdString();
  EXPECT_LT(result.err.indexOf(QLatin1String("source lost")), result.err.indexOf(QLatin1String("source is back")));
}

INSTANTIATE_TEST_SUITE_P(Servers, StoppingStream, ::testing::ValuesIn(kStreams), LiveSourceName);

TEST_F(RunCommand, UndecodableTramSoundIsReportedInTheJsonAndExitsWith1) {
  // The working folder is searched first.
  QFile sound(File("Tramvai.mp3"));
  ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
  sound.write("not a sound");
  sound.close();
  const Result result = Run(QStringList{QStringLiteral("--source"), QStringLiteral("fallback"), QStringLiteral("--mode"),
                                        QStringLiteral("0"), QStringLiteral("--ticks"), QStringLiteral("0"),
                                        QStringLiteral("--audio-out"), File("out.wav")} + Snapshots());
  EXPECT_EQ(result.status, 1);
  const QJsonObject start = result.Event("start");
  ASSERT_FALSE(start.isEmpty());
  EXPECT_TRUE(start[QLatin1String("error")].toString().contains(QLatin1String("Tramvai.mp3")))
      << start[QLatin1String("error")].toString().toStdString();
  EXPECT_TRUE(result.err.contains(QLatin1String("Tramvai.mp3")));
  EXPECT_TRUE(result.Event("stop")[QLatin1String("error")].isNull()) << "Stop has nothing to halt";
  const testing::WavFile wav = ReadWav(File("out.wav"));
  ASSERT_TRUE(wav.ok);
  EXPECT_TRUE(std::all_of(wav.samples.begin(), wav.samples.end(), [](int16_t s) { return s == 0; }));
}

// libsndfile's MP3 decoder (mpg123) has its own say on a damaged stream: a
// note on each bad frame header and a warning when the stream is shorter than
// its header says, printed to stderr itself. None of it reaches the run's
// stderr; what the stream still holds is played.
TEST_F(RunCommand, ADamagedTramSoundLeavesNoDecoderMessagesOnStderr) {
  QFile bundled(QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/Tramvai.mp3"));
  ASSERT_TRUE(bundled.open(QIODevice::ReadOnly));
  QByteArray scrambled = bundled.readAll();
  for (qsizetype i = 20000; i < 40000; i += 97) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {{"scrambled", scrambled}, {"scrambled and cut short", scrambled.left(scrambled.size() / 2 + 37)}};
  for (const auto& c : cases) {
    QFile sound(File("Tramvai.mp3"));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    ASSERT_EQ(sound.write(c.bytes), c.bytes.size());
    sound.close();
    environment = {{QStringLiteral("EARSIGHT_DEBUG"), QString()}};
    const Result result = Run(QStringList{QStringLiteral("--source"), QStringLiteral("fallback"), QStringLiteral("--mode"),
                                          QStringLiteral("0"), QStringLiteral("--once"), QStringLiteral("--audio-out"),
                                          File("out.wav")} + Snapshots());
    EXPECT_EQ(result.status, 0) << c.name << ": " << result.err.toStdString();
    EXPECT_EQ(result.err.toStdString(), "") << c.name;
    EXPECT_TRUE(result.Event("once")[QLatin1String("error")].isNull()) << c.name;
    const testing::WavFile wav = ReadWav(File("out.wav"));
    ASSERT_TRUE(wav.ok) << c.name;
    EXPECT_TRUE(std::any_of(wav.samples.begin(), wav.samples.end(), [](int16_t s) { return s != 0; })) << c.name;
  }
}

// Mode 3 on the demo video: every tick's seven pulses are in the file, in
// order, each exactly the block of two square waves its printed fields give.
TEST_F(RunCommand, BirdModeWritesEveryTicksSevenPulsesInOrder) {
  const Result result = Run({QStringLiteral("--source"), kDemo, QStringLiteral("--mode"), QStringLiteral("3"),
                             QStringLiteral("--ticks"), QStringLiteral("3"), QStringLiteral("--time-step"),
                             QStringLiteral("250"), QStringLiteral("--audio-out"), File("birds.wav")});
  ASSERT_EQ(result.status, 0) << result.err.toStdString();
  const std::vector<QJsonObject> ticks = result.Ticks();
  ASSERT_EQ(ticks.size(), 3u);
  for (const QJsonObject& tick : ticks) {
    EXPECT_TRUE(tick[QLatin1String("error")].isNull());
    const QJsonArray birds = tick[QLatin1String("birds")].toArray();
    ASSERT_EQ(birds.size(), 7);
    for (int k = 1; k <= 7; ++k) {
      const QJsonObject bird = birds[k - 1].toObject();
      EXPECT_EQ(bird[QLatin1String("band")].toInt(), k);
      const testing::PulseFields f = FieldsOf(bird);
      EXPECT_EQ(f.seLfreq, 80 * k);
      EXPECT_EQ(f.seRfreq, 130 * k);
      ASSERT_GT(f.se1LLev + f.se1RLev + f.se2LLev + f.se2RLev, 0) << "a pulse that can be found";
    }
  }
  const testing::WavFile wav = ReadWav(File("birds.wav"));
  ASSERT_TRUE(wav.ok);
  ASSERT_EQ(wav.sampleRate, 44100);
  ASSERT_EQ(wav.channels, 2);
  // The file's own frames place the pulses: all that sounds is the ticks'
  // sweeps, each whole, in the order of the ticks, and within a sweep each
  // pulse starts as the one before ends (a pulse is longer than the 20 ms that
  // keeps pulses apart). How soon after its tick a sweep is heard is measured
  // by bench/run-timing.sh.
  const std::vector<HeardPulse> heard = HeardPulses(wav.samples, SweepsOf(ticks));
  ASSERT_EQ(heard.size(), 21u) << "pulses heard, a foreign sound ending the list";
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].tick, static_cast<int>(i / 7)) << "pulse " << i + 1 << " at frame " << heard[i].at;
    EXPECT_EQ(heard[i].band, static_cast<int>(i % 7)) << "pulse " << i + 1 << " at frame " << heard[i].at;
    if (i % 7 != 0) EXPECT_EQ(heard[i].at, heard[i - 1].at + kPulseFrames) << "pulse " << i + 1;
  }
}

// Mode 3 as fast as frames come: the sweep queues its pulses without holding
// the ticks back, each newer sweep replaces what is left of the one before, so
// the sound never lags behind the camera and ends soon after the last tick.
TEST_F(RunCommand, FastBirdRunKeepsItsTimeStepAndItsSoundKeepsUp) {
  const Result result = Run({QStringLiteral("--source"), kDemo, QStringLiteral("--mode"), QStringLiteral("3"),
                             QStringLiteral("--ticks"), QStringLiteral("40"), QStringLiteral("--time-step"),
                             QStringLiteral("20"), QStringLiteral("--audio-out"), File("fast.wav")});
  ASSERT_EQ(result.status, 0) << result.err.toStdString();
  const std::vector<QJsonObject> ticks = result.Ticks();
  ASSERT_EQ(ticks.size(), 40u);
  // How closely the ticks keep the time step is measured by bench/ui-blocking.sh.

  ASSERT_EQ(ticks.back()[QLatin1String("birds")].toArray().size(), 7);

  // On the file's own frames: all that sounds is pulses of the ticks' sweeps,
  // in the order of the ticks; a sweep starts at its first band, and once a
  // newer sweep is heard nothing of an older one follows, so no sweep is heard
  // in part after its time. The last tick's sweep is heard whole, pulse after
  // pulse, and it is the last sound. How soon after its tick the sound ends is
  // measured by bench/run-timing.sh.
  const testing::WavFile wav = ReadWav(File("fast.wav"));
  ASSERT_TRUE(wav.ok);
  const auto sweeps = SweepsOf(ticks);
  const std::vector<HeardPulse> heard = HeardPulses(wav.samples, sweeps);
  ASSERT_GE(heard.size(), 7u);
  for (size_t i = 0; i < heard.size(); ++i) {
    ASSERT_GE(heard[i].tick, 0) << "a sound at frame " << heard[i].at << " that is no pulse of a sweep";
    if (heard[i].band > 0) {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(heard[i - 1].tick, heard[i].tick) << "pulse " << i + 1 << " continues a sweep another one replaced";
      EXPECT_EQ(heard[i - 1].band, heard[i].band - 1) << "pulse " << i + 1;
    }
  }
  // Told by its sound, as an earlier frame may have given the same sweep.
  for (size_t k = 0; k < 7; ++k) {
    const int64_t at = heard[heard.size() - 7 + k].at;
    EXPECT_TRUE(std::equal(sweeps.back()[k].begin(), sweeps.back()[k].end(), wav.samples.begin() + 2 * at))
        << "band " << k + 1 << " of the last tick";
    if (k > 0) EXPECT_EQ(at, heard[heard.size() - 8 + k].at + kPulseFrames) << "band " << k + 1;
  }
}

// Mode 0 on the demo video: the tram sound is in the file to its end, and from
// each tick on until the next each channel has the gain the printed volume word
// gives, so the left/right loudness follows the balance as the tram crosses.
TEST_F(RunCommand, TramModeFollowsThePrintedBalanceTickByTick) {
  const Result result = Run({QStringLiteral("--source"), kDemo, QStringLiteral("--mode"), QStringLiteral("0"),
                             QStringLiteral("--ticks"), QStringLiteral("6"), QStringLiteral("--time-step"),
                             QStringLiteral("300"), QStringLiteral("--audio-out"), File("tram.wav")});
  ASSERT_EQ(result.status, 0) << result.err.toStdString();
  const std::vector<QJsonObject> ticks = result.Ticks();
  ASSERT_EQ(ticks.size(), 6u);
  EXPECT_LT(ticks.front()[QLatin1String("ScrollBar1")].toInt(), ticks.back()[QLatin1String("ScrollBar1")].toInt())
      << "the tram goes from left to right";

  const testing::WavFile source = ReadWav(QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/Tramvai.mp3"));
  const testing::WavFile wav = ReadWav(File("tram.wav"));
  ASSERT_TRUE(source.ok);
  ASSERT_EQ(source.channels, 2);
  ASSERT_TRUE(wav.ok);
  // The sound starts at Start, at full volume: its first frame places it.
  const int64_t offset = TramSoundStart(wav, source);
  ASSERT_NE(offset, kNoSound);
  // The run lasts less than the sound's first round, which it stops.
  const int64_t sourceFrames = static_cast<int64_t>(source.samples.size()) / 2;
  const int64_t end = std::min(offset + sourceFrames - TramPlayer::kLoopJoinFrames,
                               static_cast<int64_t>(wav.samples.size()) / 2);

  // The gain of one channel over a span of frames, by least squares; NaN where
  // the source is too quiet to tell.
  auto gain = [&](int channel, int64_t from, int64_t to) {
    double cross = 0, power = 0;
    for (int64_t f = from; f < to; ++f) {
      const double s = source.samples[2 * (f - offset) + channel];
      cross += s * wav.samples[2 * f + channel];
      power += s * s;
    }
    return power < 100.0 * 100.0 * static_cast<double>(to - from) ? std::nan("") : cross / power;
  };
  // The file's own frames place each tick's volume, not the time its line was
  // printed: the ticks' volumes follow one another in the file, in order, each
  // held for a span of blocks whose gains are those of its volume word.
  constexpr int64_t kBlock = 512, kLeast = 4;  // a span of at least 2048 frames
  auto matches = [&](int64_t from, double left, double right) {
    const double gainLeft = gain(0, from, from + kBlock), gainRight = gain(1, from, from + kBlock);
    return std::abs(gainLeft - left) <= 0.002 && std::abs(gainRight - right) <= 0.002 &&
           std::abs(gainLeft / gainRight - left / right) <= 0.01 * left / right;
  };
  int64_t from = (std::max<int64_t>(offset, 0) + kBlock - 1) / kBlock * kBlock;
  for (size_t t = 0; t < ticks.size(); ++t) {
    const QJsonArray volume = ticks[t][QLatin1String("volume")].toArray();
    const double left = volume[0].toInt() / 65535.0, right = volume[1].toInt() / 65535.0;
    int64_t spanStart = -1, run = 0;
    for (int64_t block = from; block + kBlock <= end && run < kLeast; block += kBlock) {
      if (!matches(block, left, right)) {
        run = 0;
        continue;
      }
      if (run++ == 0) spanStart = block;
    }
    ASSERT_EQ(run, kLeast) << "tick " << t + 1 << ": volume " << left << ", " << right << " held after frame " << from;
    from = spanStart + kBlock;
  }
}

// A repeating run in a tram mode is heard from Start to its last tick: the
// tram sound goes round for as long as the run lasts, and where it goes round
// the file steps no further from one frame to the next than the sound does.
TEST_F(RunCommand, ATramModesSoundLastsTheWholeRun) {
  const Result result = Run(QStringList{QStringLiteral("--source"), QStringLiteral("fallback"), QStringLiteral("--mode"),
                                        QStringLiteral("0"), QStringLiteral("--ticks"), QStringLiteral("40"),
                                        QStringLiteral("--time-step"), QStringLiteral("300"), QStringLiteral("--audio-out"),
                                        File("long.wav")} +
                            Snapshots());
  ASSERT_EQ(result.status, 0) << result.err.toStdString();
  ASSERT_EQ(result.Ticks().size(), 40u);
  const testing::WavFile source = ReadWav(QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/Tramvai.mp3"));
  const testing::WavFile wav = ReadWav(File("long.wav"));
  ASSERT_TRUE(source.ok && wav.ok);
  const int64_t offset = TramSoundStart(wav, source);
  ASSERT_NE(offset, kNoSound);
  const int64_t sourceFrames = static_cast<int64_t>(source.samples.size()) / 2;
  const int64_t frames = static_cast<int64_t>(wav.samples.size()) / 2;
  ASSERT_GT(frames - offset, 2 * sourceFrames) << "forty ticks of 300 ms outlast two rounds of the sound";
  // Up to the last half second, in which the run stops the sound.
  const std::vector<double> levels = HalfSecondLevels(wav, std::max<int64_t>(offset, 0), frames - 22050);
  for (size_t i = 0; i < levels.size(); ++i) EXPECT_GT(levels[i], kTramFloor) << "silent in half second " << i;
  // Each round after the first begins where the one before left off.
  const int sourceStep = LargestStep(source.samples, 0, source.samples.size());
  const int64_t round = sourceFrames - TramPlayer::kLoopJoinFrames;
  for (int64_t seam = offset + round; seam < frames - 22050; seam += round) {
    const size_t from = static_cast<size_t>(2 * (seam - 100));
    EXPECT_LE(LargestStep(wav.samples, from, from + 2 * (TramPlayer::kLoopJoinFrames + 200)), sourceStep)
        << "at the seam at frame " << seam;
  }
}

TEST_F(RunCommand, InterruptStopsEarlyWithACompleteWavFile) {
  Start({QStringLiteral("--source"), kDemo, QStringLiteral("--mode"), QStringLiteral("0"), QStringLiteral("--ticks"),
         QStringLiteral("1000"), QStringLiteral("--time-step"), QStringLiteral("100"), QStringLiteral("--audio-out"),
         File("cut.wav")});
  QByteArray out;
  while (!out.contains("\"tick\": 2,") && process.waitForReadyRead(10000)) out += process.readAllStandardOutput();
  ASSERT_TRUE(out.contains("\"tick\": 2,")) << out.toStdString();
  ::kill(static_cast<pid_t>(process.processId()), SIGINT);
  ASSERT_TRUE(process.waitForFinished(10000));
  EXPECT_EQ(process.exitCode(), 128 + SIGINT);
  out += process.readAllStandardOutput();
  EXPECT_TRUE(out.contains("\"event\": \"stop\"")) << "stopped with the Stop button's handler";
  const testing::WavFile wav = ReadWav(File("cut.wav"));
  ASSERT_TRUE(wav.ok) << "the file was completed";
  ASSERT_GT(wav.samples.size(), 2u * 44100) << "it holds what played until then";
  const int64_t frames = static_cast<int64_t>(wav.samples.size()) / 2;
  const testing::WavFile sound = ReadWav(QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/Tramvai.mp3"));
  ASSERT_TRUE(sound.ok);
  const int64_t start = TramSoundStart(wav, sound);
  ASSERT_NE(start, kNoSound);
  EXPECT_LT(frames - start, static_cast<int64_t>(sound.samples.size()) / 2) << "cut before the sound's end";
  EXPECT_LT(out.count("\"event\": \"tick\""), 1000) << "the run did not go on to its last tick";
  EXPECT_TRUE(std::all_of(wav.samples.end() - 2 * 256, wav.samples.end(), [](int16_t s) { return s == 0; }))
      << "the tram sound was halted";
}

// A run stopped before its work is done: by a signal after its first event
// line, by the reader of its lines leaving, or by lines that cannot be written.
struct EarlyStop {
  const char* name;
  int signal;  // sent after the first line, or 0
  enum class Output { Read, ReaderLeaves, Full } output;
  int status;
  const char* says;  // on stderr, or null for nothing about the output
};

class StoppedRun : public RunCommand, public ::testing::WithParamInterface<EarlyStop> {};

TEST_P(StoppedRun, KeepsAWholeWavFileOfWhatPlayed) {
  const EarlyStop& stop = GetParam();
  const QStringList args = {QStringLiteral("--source"), kDemo, QStringLiteral("--mode"), QStringLiteral("0"),
                            QStringLiteral("--ticks"), QStringLiteral("1000"), QStringLiteral("--time-step"),
                            QStringLiteral("100"), QStringLiteral("--audio-out"), File("cut.wav")};
  QByteArray out;
  switch (stop.output) {
    case EarlyStop::Output::Read:
      Start(args);
      while (!out.contains('\n') && process.waitForReadyRead(20000)) out += process.readAllStandardOutput();
      ASSERT_TRUE(out.contains('\n')) << "a first line";
      ::kill(static_cast<pid_t>(process.processId()), stop.signal);
      break;
    case EarlyStop::Output::ReaderLeaves:
      // As a user pipes it: 'earsight run ... | head -n1'.
      Prepare();
      process.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"),
                                                        QStringLiteral("\"$0\" \"$@\" | head -n1; exit \"${PIPESTATUS[0]}\""),
                                                        QStringLiteral(EARSIGHT_BINARY), QStringLiteral("run")} +
                                                args);
      break;
    case EarlyStop::Output::Full:
      process.setStandardOutputFile(QStringLiteral("/dev/full"));
      Start(args);
      break;
  }
  const Result result = Finish(false);
  out += result.out;
  EXPECT_EQ(result.status, stop.status) << result.err.toStdString();
  if (stop.says != nullptr) EXPECT_TRUE(result.err.contains(QLatin1String(stop.says))) << result.err.toStdString();
  else EXPECT_FALSE(result.err.contains(QLatin1String("output"))) << result.err.toStdString();
  if (stop.output == EarlyStop::Output::Read) EXPECT_TRUE(out.contains("\"event\": \"stop\"")) << out.toStdString();
  if (stop.output == EarlyStop::Output::ReaderLeaves) EXPECT_EQ(out.count('\n'), 1) << out.toStdString();

  const testing::WavFile wav = ReadWav(File("cut.wav"));
  ASSERT_TRUE(wav.ok) << "the file was completed";
  const int64_t frames = static_cast<int64_t>(wav.samples.size()) / 2;
  EXPECT_GT(frames, 0);
  EXPECT_EQ(QFileInfo(File("cut.wav")).size(), 44 + 4 * frames) << "the header's sizes are those of the sound written";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StoppedRun,
    ::testing::Values(EarlyStop{"SIGINT", SIGINT, EarlyStop::Output::Read, 128 + SIGINT, nullptr},
                      EarlyStop{"SIGTERM", SIGTERM, EarlyStop::Output::Read, 128 + SIGTERM, nullptr},
                      EarlyStop{"SIGHUP", SIGHUP, EarlyStop::Output::Read, 128 + SIGHUP, nullptr},
                      EarlyStop{"ReaderLeaves", 0, EarlyStop::Output::ReaderLeaves, 128 + SIGPIPE, nullptr},
                      EarlyStop{"FullOutput", 0, EarlyStop::Output::Full, 1,
                                "earsight run: cannot write to standard output: No space left on device"}),
    [](const ::testing::TestParamInfo<EarlyStop>& info) { return std::string(info.param.name); });

// The sound piped on, as 'earsight run --audio-out /dev/stdout | sox -t wav - ...'
// takes it: one stream header, then the frames, with the event lines on
// stderr so that they cannot mix with the sound.
TEST_F(RunCommand, TheSoundGoesToStandardOutputAsOneStream) {
  const Result result = Run({QStringLiteral("--source"), QStringLiteral("fallback"), QStringLiteral("--mode"),
                             QStringLiteral("0"), QStringLiteral("--ticks"), QStringLiteral("3"),
                             QStringLiteral("--time-step"), QStringLiteral("100"), QStringLiteral("--audio-out"),
                             QStringLiteral("/dev/stdout")},
                            false);
  EXPECT_EQ(result.status, 0) << result.err.toStdString();
  const QByteArray& sound = result.out;
  ASSERT_GT(sound.size(), 44 + 4 * 44100) << "more than the 2 s before the first tick";
  EXPECT_TRUE(sound.startsWith("RIFF")) << sound.left(64).toStdString();
  EXPECT_EQ(sound.indexOf("WAVEfmt "), 8);
  EXPECT_EQ(sound.indexOf("WAVEfmt ", 9), -1) << "one header";
  EXPECT_EQ((sound.size() - 44) % 4, 0) << "whole frames";
  EXPECT_FALSE(sound.contains("\"event\"")) << "no line among the samples";
  EXPECT_EQ(result.err.count(QStringLiteral("\"event\": \"tick\"")), 3) << result.err.toStdString();
  EXPECT_EQ(result.err.count(QStringLiteral("\"event\": \"stop\"")), 1) << result.err.toStdString();
  EXPECT_FALSE(result.err.contains(QLatin1String("cannot"))) << result.err.toStdString();
}

// The disk fills up about 3 s into a run planned for 100 s: the failure ends
// the run at once, as the error of the next event line, and leaves no part of
// the file; the file that had its name stays as it was.
TEST_F(RunCommand, AFullDiskEndsTheRunAtOnceAndLeavesTheEarlierFile) {
  testing::SmallDisk disk(512);
  if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot().toStdString();
  const QString path = disk.FilePath(QStringLiteral("run.wav"));
  const QByteArray before = "an earlier run";
  ASSERT_TRUE(disk.Leave(QStringLiteral("run.wav"), before));
  const Result result = Run({QStringLiteral("--source"), kDemo, QStringLiteral("--mode"), QStringLiteral("0"),
                             QStringLiteral("--ticks"), QStringLiteral("1000"), QStringLiteral("--time-step"),
                             QStringLiteral("100"), QStringLiteral("--audio-out"), path});
  EXPECT_EQ(result.status, 1);
  const QString reason = QStringLiteral("cannot write '%1': No space left on device").arg(path);
  std::vector<QJsonObject> told;
  for (const QJsonObject& line : result.lines)
    if (line[QLatin1String("error")].toString() == reason) told.push_back(line);
  ASSERT_EQ(told.size(), 1u) << result.out.toStdString();
  // Noticed at once and the run ended there: the disk holds about 3 s of sound,
  // which fills by the tenth tick; the error comes on a tick line followed only
  // by Stop, or on Stop itself, long before the ticks planned. How many
  // milliseconds it takes is measured by bench/run-timing.sh.
  const int toldAt = told[0][QLatin1String("tick")].toInt();
  EXPECT_LT(result.Ticks().size(), 100u) << result.out.toStdString();
  if (told[0][QLatin1String("event")].toString() == QLatin1String("tick"))
    EXPECT_EQ(toldAt, static_cast<int>(result.Ticks().size())) << "the tick that told it was the last";
  EXPECT_EQ(result.lines.back()[QLatin1String("event")].toString(), QStringLiteral("stop"));
  EXPECT_TRUE(result.err.contains(QStringLiteral("earsight run: ") + reason)) << result.err.toStdString();
  EXPECT_EQ(disk.Entries(), QStringList{QStringLiteral("run.wav")});
  EXPECT_EQ(disk.Contents(QStringLiteral("run.wav")), before);
}

// --forever has no last tick: it goes on past the ticks a plain run would
// stop at, until it is stopped as any run is, with every line in its mode and
// its file complete, written as RF64 since it may outgrow a plain WAV file.
TEST_F(RunCommand, AForeverRunGoesOnUntilItIsStopped) {
  for (const char* mode : {"0", "3"}) {
    SCOPED_TRACE(mode);
    Start(QStringList{QStringLiteral("--source"), QStringLiteral("fallback"), QStringLiteral("--forever"),
                      QStringLiteral("--mode"), QLatin1String(mode), QStringLiteral("--time-step"), QStringLiteral("20"),
                      QStringLiteral("--audio-out"), File("forever.wav")} +
          Snapshots());
    ASSERT_TRUE(ReadUntil([](const QJsonObject& line) { return line[QLatin1String("tick")].toInt() == 12; }))
        << read.toStdString() << process.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    const Result result = Finish();
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err.toStdString();
    std::vector<QJsonObject> lines;
    for (const QByteArray& line : read.split('\n'))
      if (!line.isEmpty()) lines.push_back(QJsonDocument::fromJson(line).object());
    lines.insert(lines.end(), result.lines.begin(), result.lines.end());
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines.front()[QLatin1String("event")].toString(), QStringLiteral("start"));
    EXPECT_EQ(lines.back()[QLatin1String("event")].toString(), QStringLiteral("stop"));
    for (const QJsonObject& line : lines) EXPECT_EQ(line[QLatin1String("mode")].toInt(-1), QString(QLatin1String(mode)).toInt());
    const testing::WavFile wav = ReadWav(File("forever.wav"));
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
    QString why;
    EXPECT_TRUE(testing::HeaderSizesMatch(File("forever.wav"), &why)) << why.toStdString();
    read.clear();
  }
  const QStringList misuses[] = {{QStringLiteral("--forever"), QStringLiteral("--ticks"), QStringLiteral("5")},
                                 {QStringLiteral("--forever"), QStringLiteral("--once")}};
  for (const QStringList& args : misuses) {
    const Result result = Run(args);
    EXPECT_EQ(result.status, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(result.lines.empty());
  }
}

int Mode(const QJsonObject& line) { return line[QLatin1String("mode")].toInt(-1); }

// A run driven by keys: it starts its keys' reader, writes them, and waits on
// the lines they give, never on the clock.
class KeyedRun : public RunCommand {
 protected:
  // The next line of this event (the very next line when `next`); empty when
  // the run ended first, or a thousand lines of others came.
  QJsonObject Await(const char* event, bool next = false) {
    QJsonObject found;
    int lines = 0;
    const bool seen = ReadUntil([&](const QJsonObject& line) {
      if (line[QLatin1String("event")].toString() == QLatin1String(event)) found = line;
      return !found.isEmpty() || next || ++lines == 1000;
    });
    EXPECT_TRUE(seen && !found.isEmpty()) << "no \"" << event << "\" line " << (next ? "next" : "") << " after: "
                                          << read.right(2000).toStdString()
                                          << process.readAllStandardError().toStdString();
    return found;
  }
  QStringList Args() {
    return QStringList{QStringLiteral("--source"), QStringLiteral("fallback"), QStringLiteral("--forever"),
                       QStringLiteral("--time-step"), QStringLiteral("50"), QStringLiteral("--audio-out"),
                       File("keys.wav")} +
           Snapshots();
  }
  // Keys of a headset, fed through a pipe that the run reads as its input device.
  void OpenKeyPipe() {
    const QString fifo = File("keys.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Held open for writing before the run opens it, so that it never reads an end.
    keyPipe = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(keyPipe, 0);
  }
  QStringList KeyPipe() const { return {QStringLiteral("--input-device"), File("keys.fifo")}; }
  void Press(uint16_t code) {
    input_event records[3]{};
    records[0].type = records[1].type = EV_KEY;
    records[0].code = records[1].code = code;
    records[0].value = 1;  // pressed, then released
    records[2].type = EV_SYN;
    ASSERT_EQ(::write(keyPipe, records, sizeof records), static_cast<ssize_t>(sizeof records));
  }
  // A terminal the run reads its keys from: what is written to master is typed.
  void OpenTerminal() {
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    process.setStandardInputFile(QString::fromLocal8Bit(::ptsname(master)));
  }
  void Type(const char* keys) {
    ASSERT_EQ(::write(master, keys, std::strlen(keys)), static_cast<ssize_t>(std::strlen(keys)));
  }
  void TearDown() override {
    for (const int fd : {keyPipe, master, slave})
      if (fd >= 0) ::close(fd);
  }
  // The profile's file, as the windows and the run read it under the run's XDG_CONFIG_HOME.
  QString Profile(const char* name) const {
    return File("config") + QStringLiteral("/earsight/profiles/") + QLatin1String(name) + QStringLiteral(".conf");
  }
  void WriteProfile(const char* name, const QByteArray& text) const {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Profile(name)).path()));
    QFile file(Profile(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
  }
  // The mode a run starts in, and its stderr; the run is then stopped.
  std::pair<int, QString> StartMode(const QStringList& more) {
    Start(Args() + more);
    const int mode = Mode(Await("start"));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    const Result result = Finish();
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err.toStdString();
    read.clear();
    return {mode, result.err};
  }

  int keyPipe = -1;
  int master = -1, slave = -1;  // the terminal's two ends
  // Quit by key: status 0, nothing on stderr, and the file whole.
  void ExpectQuitCleanly() {
    const Result result = Finish();
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.err, QString());
    const testing::WavFile wav = ReadWav(File("keys.wav"));
    EXPECT_TRUE(wav.ok);
    EXPECT_GT(wav.samples.size(), 0u);
    QString why;
    EXPECT_TRUE(testing::HeaderSizesMatch(File("keys.wav"), &why)) << why.toStdString();
  }
};

// The terminal's keys as a user presses them: the run starts by itself, space
// stops and starts it, n goes to the next mode (3 wraps to 0), which the next
// ticks carry, - and m change the sound, o takes one acquisition, q quits. The
// terminal's own mode comes back.
TEST_F(KeyedRun, TheTerminalsKeysDriveTheRun) {
  OpenTerminal();
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  Start(Args());
  const auto press = [this](const char* keys) { Type(keys); };

  EXPECT_EQ(Mode(Await("start")), 3);
  EXPECT_EQ(Await("tick")[QLatin1String("birds")].toArray().size(), 7);
  termios during{};
  ASSERT_EQ(::tcgetattr(slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "keys one at a time, unechoed";
  press(" ");
  const QJsonObject stopped = Await("stop");
  EXPECT_TRUE(stopped[QLatin1String("error")].isNull());
  press(" ");
  Await("start", true);  // no tick after Stop
  press("n");
  const QJsonObject mode = Await("mode");
  EXPECT_EQ(Mode(mode), 0);
  EXPECT_FALSE(mode.contains(QLatin1String("birds")));
  const QJsonObject tick = Await("tick");
  EXPECT_EQ(Mode(tick), 0);
  EXPECT_TRUE(tick[QLatin1String("ScrollBar1")].isDouble()) << "a tram mode's tick";
  press(" -");
  Await("stop");
  const QJsonObject volume = Await("volume", true);
  EXPECT_LT(volume[QLatin1String("DDSpinEdit1")].toDouble(), mode[QLatin1String("DDSpinEdit1")].toDouble());
  EXPECT_FALSE(volume[QLatin1String("muted")].toBool());
  press("m");
  EXPECT_TRUE(Await("mute", true)[QLatin1String("muted")].toBool());
  press("m");
  EXPECT_FALSE(Await("mute", true)[QLatin1String("muted")].toBool());
  press("o");
  const QJsonObject once = Await("once", true);
  EXPECT_EQ(Mode(once), 0);
  EXPECT_TRUE(once[QLatin1String("latency_ms")].isDouble()) << "a cue was given";
  press("q");
  ExpectQuitCleanly();
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_TRUE(std::equal(std::begin(after.c_cc), std::end(after.c_cc), std::begin(before.c_cc)));
}

// A run's Start waits for its source's first frame, which never comes: a key's
// Once meanwhile is kept and runs after it. Each click's line comes once it has
// ended, in the order the clicks came, each with what it did (the fallback
// frame, after the wait).
TEST_F(KeyedRun, AClickKeptBehindAWaitingStartGivesItsLineAfterTheStarts) {
  OpenTerminal();
  // Typed before the run reads its keys: read while its Start waits.
  Type("o");
  QStringList args = Args();
  args[1] = QStringLiteral("gst:videotestsrc is-live=true ! queue min-threshold-time=600000000000 "
                           "max-size-time=0 max-size-buffers=0 max-size-bytes=0");
  Start(args);
  QStringList events;
  QJsonObject start, once;
  ASSERT_TRUE(ReadUntil([&](const QJsonObject& line) {
    const QString event = line[QLatin1String("event")].toString();
    events << event;
    if (event == QLatin1String("start")) start = line;
    if (event == QLatin1String("once")) once = line;
    return !once.isEmpty() || events.size() > 200;
  })) << read.right(2000).toStdString();
  ASSERT_FALSE(start.isEmpty()) << events.join(QLatin1Char(' ')).toStdString();
  ASSERT_FALSE(once.isEmpty()) << events.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(events.indexOf(QStringLiteral("start")), 0) << events.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(events.count(QStringLiteral("start")), 1);
  EXPECT_TRUE(start[QLatin1String("fallback")].toBool()) << "the Start's line tells the Start's grab";
  EXPECT_TRUE(once[QLatin1String("fallback")].toBool());
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  const Result result = Finish();
  EXPECT_EQ(result.status, 128 + SIGTERM) << result.err.toStdString();
}

// A key's Once that still waits for its source's first frame as the user
// quits never goes on; it still gets its line, which says so, and the quit is
// no failure.
TEST_F(KeyedRun, AOnceStillWaitingAtTheEndGetsItsLine) {
  OpenTerminal();
  QStringList args = Args();
  args[1] = QStringLiteral("gst:videotestsrc is-live=true ! queue min-threshold-time=600000000000 "
                           "max-size-time=0 max-size-buffers=0 max-size-bytes=0");
  Start(args);
  EXPECT_TRUE(Await("start")[QLatin1String("fallback")].toBool()) << "after its wait ran out";
  Type(" oq");  // stop, a Once that waits, quit while it does
  Await("stop");
  const Result result = Finish();
  EXPECT_EQ(result.status, 0) << result.err.toStdString();
  QStringList events;
  for (const QJsonObject& line : result.lines) events << line[QLatin1String("event")].toString();
  ASSERT_EQ(events, (QStringList{"quit", "once"}));
  EXPECT_EQ(result.lines[1][QLatin1String("error")].toString(),
            QStringLiteral("The run ended before the source's first frame came."));
}

// Every key that does something here says so in a line of its own, with the
// settings after it: the voice's keys, the explanation, the latency, the
// introduction and quit too.
TEST_F(KeyedRun, EveryKeyGivesItsLine) {
  OpenTerminal();
  Start(Args());
  Await("start");
  const struct {
    const char* key;
    const char* event;
  } keys[] = {{"e", "explain"},       {"l", "latency"},       {"[", "speech_rate"}, {"]", "speech_rate"},
              {"9", "speech_volume"}, {"0", "speech_volume"}, {"s", "speech"},      {"?", "help"},
              {"h", "introduction"},  {"q", "quit"}};
  for (const auto& k : keys) {
    Type(k.key);
    const QJsonObject line = Await(k.event);
    EXPECT_TRUE(line.contains(QLatin1String("DDSpinEdit1"))) << k.key << ": the settings after the key";
    EXPECT_TRUE(line[QLatin1String("speech")].isBool()) << k.key;
  }
  ExpectQuitCleanly();
}

// A screen-off run switched by key from the birds into a tram mode plays the
// tram sound from then on, round and round, until it is quit.
TEST_F(KeyedRun, ATramModeEnteredByKeyIsHeardUntilTheEnd) {
  OpenTerminal();
  Start(Args());
  EXPECT_EQ(Mode(Await("start")), 3);
  Type("n");
  EXPECT_EQ(Mode(Await("mode")), 0);
  Type("n");
  EXPECT_EQ(Mode(Await("mode")), 1);
  // Eight seconds of ticks at 50 ms, more than a round of the tram sound.
  for (int tick = 0; tick < 160; ++tick) ASSERT_EQ(Mode(Await("tick")), 1) << tick;
  Type("q");
  ExpectQuitCleanly();
  const testing::WavFile wav = ReadWav(File("keys.wav"));
  const int64_t frames = static_cast<int64_t>(wav.samples.size()) / 2;
  ASSERT_GT(frames, 8 * 44100);
  // The last 7.5 s but the last half second, in which it is quit: mode 1's
  // ticks give no pulses, so what is heard there is the tram sound.
  const std::vector<double> levels = HalfSecondLevels(wav, frames - 15 * 22050, frames - 22050);
  for (size_t i = 0; i < levels.size(); ++i) EXPECT_GT(levels[i], kTramFloor) << "silent in half second " << i;
}

// A headset's keys, recorded and fed through a pipe: play/pause stops and
// starts, next track changes the mode, the volume keys change the volume, and
// the quit key ends the run.
TEST_F(KeyedRun, AnInputDevicesKeysDriveTheRun) {
  OpenKeyPipe();
  Start(Args() + KeyPipe());
  const auto press = [this](uint16_t code) { Press(code); };
  Await("start");
  Await("tick");
  press(KEY_PLAYPAUSE);
  Await("stop");
  press(KEY_PLAYPAUSE);
  Await("start");
  press(KEY_NEXTSONG);
  EXPECT_EQ(Mode(Await("mode")), 0);
  EXPECT_EQ(Mode(Await("tick")), 0);
  press(KEY_VOLUMEDOWN);
  const double lowered = Await("volume")[QLatin1String("DDSpinEdit1")].toDouble();
  press(KEY_VOLUMEUP);
  const QJsonObject raised = Await("volume");
  EXPECT_GT(raised[QLatin1String("DDSpinEdit1")].toDouble(), lowered);
  EXPECT_EQ(raised[QLatin1String("volume")].toArray().size(), 2);
  press(KEY_Q);
  ExpectQuitCleanly();
}

// A device that cannot be read is unreadable input: said in one line, before
// anything runs; --grab alone is bad usage.
TEST_F(KeyedRun, AnInputDeviceThatCannotBeReadEndsTheRunBeforeItStarts) {
  const Result missing = Run(Args() + QStringList{QStringLiteral("--input-device"), File("no-such-device")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.lines.empty()) << missing.out.toStdString();
  EXPECT_EQ(missing.err.trimmed(), QStringLiteral("earsight run: cannot read %1: No such file or directory").arg(File("no-such-device")));
  const Result grab = Run(Args() + QStringList{QStringLiteral("--grab")});
  EXPECT_EQ(grab.status, 2);
  EXPECT_TRUE(grab.err.startsWith(QLatin1String("earsight run: --grab needs --input-device"))) << grab.err.toStdString();
}

// The profile is shared between runs: a mode changed by key is the next run's
// mode; one given on the command line is for its run only; a damaged value is
// told once and its default used.
TEST_F(KeyedRun, AModeChangedByKeyIsTheNextRunsMode) {
  OpenKeyPipe();
  Start(Args() + KeyPipe());
  EXPECT_EQ(Mode(Await("start")), 3) << "a fresh profile's mode";
  Press(KEY_NEXTSONG);
  EXPECT_EQ(Mode(Await("mode")), 0);
  Press(KEY_Q);
  ExpectQuitCleanly();

  EXPECT_EQ(StartMode({}).first, 0) << "kept from the run before";
  EXPECT_EQ(StartMode({QStringLiteral("--mode"), QStringLiteral("2")}).first, 2);
  EXPECT_EQ(StartMode({}).first, 0) << "the command line's mode was not kept";

  WriteProfile("default", "[analysis]\nmode=9\n");
  const auto [mode, err] = StartMode({});
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(err.trimmed().toStdString(),
            QStringLiteral("earsight: settings %1: analysis/mode is '9', not a whole number from 0 to 3; 3 is used")
                .arg(Profile("default"))
                .toStdString());
}

// Which profile a run takes: --profile, else EARSIGHT_PROFILE (as the user
// unit sets it), else the default one.
TEST_F(KeyedRun, TheProfileIsTheOptionsElseTheEnvironmentsElseTheDefault) {
  WriteProfile("default", "[analysis]\nmode=0\n");
  WriteProfile("street", "[analysis]\nmode=1\n");
  WriteProfile("indoors", "[analysis]\nmode=2\n");
  const struct {
    const char* variable;  // null: unset
    const char* option;    // null: none
    int mode;
  } cases[] = {{nullptr, nullptr, 0}, {"street", nullptr, 1}, {"street", "indoors", 2}, {nullptr, "indoors", 2}};
  for (const auto& c : cases) {
    environment = {{QStringLiteral("EARSIGHT_PROFILE"), c.variable ? QLatin1String(c.variable) : QString()}};
    QStringList more;
    if (c.option) more << QStringLiteral("--profile") << QLatin1String(c.option);
    EXPECT_EQ(StartMode(more).first, c.mode) << (c.variable ? c.variable : "-") << " " << (c.option ? c.option : "-");
  }
  environment = {{QStringLiteral("EARSIGHT_PROFILE"), QStringLiteral("../elsewhere")}};
  const Result bad = Run(Args());
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(bad.err.contains(QLatin1String("a profile's name is letters"))) << bad.err.toStdString();
}

// Settings that cannot be saved (their folder cannot be made) are told once,
// however many keys change them, and the run goes on with the keys.
TEST_F(KeyedRun, ASaveThatFailsIsToldOnceAndTheRunGoesOn) {
  ASSERT_TRUE(QDir().mkpath(File("config/earsight")));
  QFile blocker(File("config/earsight/profiles"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  OpenKeyPipe();
  Start(Args() + KeyPipe());
  Await("start");
  Press(KEY_VOLUMEDOWN);
  Await("volume");
  Press(KEY_NEXTSONG);
  EXPECT_EQ(Mode(Await("mode")), 0);
  Press(KEY_VOLUMEUP);
  Await("volume");
  Press(KEY_Q);
  const Result result = Finish();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(CountLines(result.err, QStringLiteral("earsight: cannot write the settings ")), 1) << result.err.toStdString();
  EXPECT_EQ(CountLines(result.err, QStringLiteral("earsight")), 1) << result.err.toStdString();
}

// The profile's source is the run's unless --source gives another.
TEST_F(KeyedRun, TheProfilesSourceIsTakenUnlessTheCommandLineGivesOne) {
  WriteProfile("default", "[capture]\nsource=\"gst:videotestsrc is-live=true\"\n");
  const struct {
    QStringList args;
    bool fallback;
  } cases[] = {
      {{QStringLiteral("--forever"), QStringLiteral("--audio-out"), File("a.wav")}, false},
      {{QStringLiteral("--forever"), QStringLiteral("--audio-out"), File("b.wav"), QStringLiteral("--source"),
        QStringLiteral("fallback")},
       true},
  };
  for (const auto& c : cases) {
    Start(c.args + Snapshots());
    EXPECT_EQ(Await("start")[QLatin1String("fallback")].toBool(true), c.fallback) << c.args.join(' ').toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    EXPECT_EQ(Finish().status, 128 + SIGTERM);
    read.clear();
  }
}

// The ms of the first tick that played a bird sweep: the run's first cue.
double FirstSweepMs(const QByteArray& lines) {
  for (const QByteArray& line : lines.split('\n')) {
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    if (object[QLatin1String("event")].toString() == QLatin1String("tick") && !object[QLatin1String("birds")].toArray().isEmpty())
      return object[QLatin1String("ms")].toDouble();
  }
  return -1;
}

// The first frame at or after `from` where one ear sounds and the other is silent.
size_t OneEar(const testing::WavFile& wav, size_t from, int ear) {
  for (size_t frame = from; 2 * frame + 1 < wav.samples.size(); ++frame) {
    const int heard = wav.samples[2 * frame + ear], other = wav.samples[2 * frame + 1 - ear];
    if (std::abs(heard) > 1000 && other == 0) return frame;
  }
  return wav.samples.size();
}

// Where `text`, as the voice makes it, is heard whole in the recording: the
// frame its samples begin at (both ears the same, nothing else mixed in,
// past the first fade), or -1 when it is not there whole.
int64_t HeardWhole(const testing::WavFile& wav, const QString& text, size_t from) {
  const std::vector<int16_t> speech = FliteSynthesizer::Get()->Speak(text, 0);
  const size_t skip = 2 * SpeechVoice::kFadeFrames;  // past the fade-in
  if (speech.size() < skip + 2000) return -1;
  const size_t frames = wav.samples.size() / 2;
  for (size_t at = from; at + speech.size() <= frames; ++at) {
    size_t k = skip;
    while (k < speech.size() && wav.samples[2 * (at + k)] == speech[k] && wav.samples[2 * (at + k) + 1] == speech[k]) ++k;
    if (k == speech.size()) return static_cast<int64_t>(at);
  }
  return -1;
}

// The first screen-off start of a profile: a short headphone check comes
// first (spoken words in both ears, then the tram sound in the left ear
// alone, then in the right alone), the run starts after it with its first cue
// within ten seconds, and the profile keeps that it was given.
TEST_F(KeyedRun, AProfilesFirstScreenOffStartBeginsWithTheHeadphoneCheck) {
  Start(Args() + QStringList{QStringLiteral("--speech")});
  EXPECT_EQ(Mode(Await("start")), 3);
  for (int tick = 0; tick < 3; ++tick) Await("tick");
  const double firstCue = FirstSweepMs(read);
  EXPECT_GT(firstCue, 0);
  EXPECT_LT(firstCue, 10000) << "the first cue came too late";
  QFile settings(Profile("default"));
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_TRUE(settings.readAll().contains("introduction_given=true"));
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  const Result result = Finish();
  EXPECT_EQ(result.status, 128 + SIGTERM) << result.err.toStdString();
  const testing::WavFile wav = ReadWav(File("keys.wav"));
  ASSERT_TRUE(wav.ok);
  const size_t left = OneEar(wav, 0, 0);
  ASSERT_LT(left, wav.samples.size()) << "no tram sound in the left ear alone";
  EXPECT_LT(OneEar(wav, left, 1), wav.samples.size()) << "no tram sound in the right ear alone after the left";
  EXPECT_GE(HeardWhole(wav, QStringLiteral("earsight. Left."), 0), 0) << "the first words were not heard whole";
}

// A key during the check skips the rest of it, says so in its line and does
// what it does; the run starts at once, its first cue well within ten seconds.
TEST_F(KeyedRun, AKeySkipsTheIntroductionAndTheRunBeginsAtOnce) {
  OpenKeyPipe();
  Start(Args() + KeyPipe() + QStringList{QStringLiteral("--speech")});
  Press(KEY_VOLUMEUP);
  const QJsonObject skipped = Await("introduction_skipped");
  Await("volume");
  EXPECT_EQ(Mode(Await("start")), 3);
  for (int tick = 0; tick < 3; ++tick) Await("tick");
  const double firstCue = FirstSweepMs(read);
  EXPECT_GT(firstCue, 0);
  EXPECT_LT(firstCue, 10000);
  QFile settings(Profile("default"));
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_TRUE(settings.readAll().contains("introduction_given=true")) << "skipped, it is not forced on the next start";
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  EXPECT_EQ(Finish().status, 128 + SIGTERM);
  const testing::WavFile wav = ReadWav(File("keys.wav"));
  ASSERT_TRUE(wav.ok);
  const auto skippedAt = static_cast<size_t>(FramesForMs(static_cast<int64_t>(skipped[QLatin1String("ms")].toDouble()) + 100));
  EXPECT_EQ(OneEar(wav, skippedAt, 0), wav.samples.size()) << "the check's tram sound went on after the skip";
}

// In the bird mode at its usual step, with the voice on: a lost source is
// told whole, with no pulse inside the words; the explain key gives a short
// summary, then each band; and a key cuts that at once (within 200 ms).
TEST_F(KeyedRun, SpeechIsHeardWholeAndAKeyCutsIt) {
  WriteProfile("default", "[speech]\nintroduction_given=true\n");
  OpenKeyPipe();
  Start(QStringList{QStringLiteral("--source"), kDemo, QStringLiteral("--forever"), QStringLiteral("--speech"),
                    QStringLiteral("--mode"), QStringLiteral("3"), QStringLiteral("--time-step"), QStringLiteral("300"),
                    QStringLiteral("--audio-out"), File("keys.wav")} +
        Snapshots() + KeyPipe());
  Await("start");
  QJsonObject lost;
  ASSERT_TRUE(ReadUntil([&](const QJsonObject& line) {
    if (line[QLatin1String("event")].toString() == QLatin1String("tick") && Fallback(line)) lost = line;
    return !lost.isEmpty();
  })) << "the demo video did not end";
  for (int tick = 0; tick < 20; ++tick) Await("tick");  // the words said, and the sweeps back
  Press(KEY_E);
  Await("explain");
  Press(KEY_E);
  Await("explain");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // well into the band list
  // The sweeps that fell due under the band list were skipped, and counted.
  const int skippedBefore = Await("tick")[QLatin1String("sweeps_skipped")].toInt(-1);
  Press(KEY_S);
  const QJsonObject off = Await("speech");
  QJsonObject tick;
  for (int i = 0; i < 5; ++i) tick = Await("tick");
  EXPECT_GT(skippedBefore, 0);
  EXPECT_GE(tick[QLatin1String("sweeps_skipped")].toInt(-1), skippedBefore);
  EXPECT_FALSE(tick[QLatin1String("birds")].toArray().isEmpty()) << "the sweeps come back after the voice";
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  const Result result = Finish();
  EXPECT_EQ(result.status, 128 + SIGTERM) << result.err.toStdString();
  const testing::WavFile wav = ReadWav(File("keys.wav"));
  ASSERT_TRUE(wav.ok);

  const auto lostAt = static_cast<size_t>(FramesForMs(static_cast<int64_t>(lost[QLatin1String("ms")].toDouble())));
  const int64_t told = HeardWhole(wav, SpokenSourceLoss(false, SourceLossCause::Ended), lostAt - std::min(lostAt, size_t{44100}));
  EXPECT_GE(told, 0) << "the lost source was not told in one piece";
  const auto offAt = FramesForMs(static_cast<int64_t>(off[QLatin1String("ms")].toDouble()));
  const int64_t speechOff = HeardWhole(wav, QStringLiteral("speech off"), static_cast<size_t>(offAt - FramesForMs(300)));
  ASSERT_GE(speechOff, 0) << "\"speech off\" was not heard whole: the band list went on under it";
  EXPECT_LT(speechOff - offAt, FramesForMs(200)) << "the key cut the words late";
}

// A run stopped while its voice speaks, or makes speech, ends as any run
// does: its own status, nothing torn, its file complete.
TEST_F(KeyedRun, StoppedWhileItSpeaksItEndsCleanlyWithItsFileComplete) {
  WriteProfile("default", "[speech]\nintroduction_given=true\n");
  OpenKeyPipe();
  for (int wait : {0, 150, 400}) {
    SCOPED_TRACE(wait);
    Start(Args() + KeyPipe() + QStringList{QStringLiteral("--speech"), QStringLiteral("--mode"), QStringLiteral("0")});
    Await("start");
    // Each key is said: the voice has a queue of texts when the run is stopped.
    for (int i = 0; i < 3; ++i) {
      Press(KEY_NEXTSONG);
      Await("mode");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    const Result result = Finish();
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    QString why;
    EXPECT_TRUE(testing::HeaderSizesMatch(File("keys.wav"), &why)) << why.toStdString();
    EXPECT_TRUE(ReadWav(File("keys.wav")).ok);
    read.clear();
  }
}

// The program as the user unit starts it: the unit's own command line (with
// a source and a file that work in a test), its profile variable, the
// manager's socket and watchdog. Ready once running, pinged from the event
// loop, stopping when the manager stops it, and an end the unit counts clean.
TEST_F(RunCommand, StartedAsTheUserUnitStartsItItNotifiesTheServiceManager) {
  QFile unit(QStringLiteral(EARSIGHT_SOURCE_DIR "/packaging/earsight.service"));
  ASSERT_TRUE(unit.open(QIODevice::ReadOnly | QIODevice::Text));
  QStringList command;
  QString profile;
  std::set<int> clean = {0};
  for (const QString& line : QString::fromUtf8(unit.readAll()).split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("ExecStart="))) command = line.mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (line.startsWith(QLatin1String("Environment=EARSIGHT_PROFILE="))) profile = line.mid(29);
    if (line.startsWith(QLatin1String("SuccessExitStatus=")))
      for (const QString& status : line.mid(18).split(QLatin1Char(' '), Qt::SkipEmptyParts)) clean.insert(status.toInt());
  }
  ASSERT_GE(command.size(), 2) << "an ExecStart line";
  ASSERT_EQ(command.takeFirst(), QStringLiteral("earsight"));
  ASSERT_FALSE(profile.isEmpty());
  command.replaceInStrings(QStringLiteral("${EARSIGHT_PROFILE}"), profile);
  ASSERT_EQ(command.first(), QStringLiteral("run"));
  EXPECT_TRUE(command.contains(QStringLiteral("--forever")));

  // A returning user's profile: the run starts at once, without the introduction.
  const QString settings = File("config") + QStringLiteral("/earsight/profiles/") + profile + QStringLiteral(".conf");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
  QFile given(settings);
  ASSERT_TRUE(given.open(QIODevice::WriteOnly));
  given.write("[speech]\nintroduction_given=true\n");
  given.close();

  testing::NotifySocket manager(File("notify"));
  ASSERT_TRUE(manager.Bound());
  environment = {{QStringLiteral("NOTIFY_SOCKET"), File("notify")}, {QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000")}};
  Prepare();
  process.start(QStringLiteral(EARSIGHT_BINARY), command + QStringList{QStringLiteral("--source"), QStringLiteral("fallback"),
                                                                        QStringLiteral("--audio-out"), File("service.wav")} +
                                                     Snapshots());
  ASSERT_TRUE(process.waitForStarted());
  EXPECT_EQ(manager.Next(), "READY=1");
  // Pings from the loop, and the status line as the run changes it.
  std::vector<std::string> statuses;
  for (int pings = 0; pings < 2;) {
    const std::string message = manager.Next();
    ASSERT_FALSE(message.empty()) << "the pings stopped";
    if (message == "WATCHDOG=1") ++pings;
    else statuses.push_back(message);
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"STATUS=Stopped", "STATUS=Running in mode 3"}));
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  std::string message;
  statuses.clear();
  while ((message = manager.Next()) == "WATCHDOG=1" || message.starts_with("STATUS=")) {
    if (message != "WATCHDOG=1") statuses.push_back(message);
  }
  EXPECT_EQ(statuses, std::vector<std::string>{"STATUS=Stopped"});
  EXPECT_EQ(message, "STOPPING=1");
  const Result result = Finish();
  EXPECT_TRUE(clean.count(result.status)) << "status " << result.status << ": " << result.err.toStdString();
  ASSERT_FALSE(result.lines.empty());
  EXPECT_EQ(result.lines.front()[QLatin1String("event")].toString(), QStringLiteral("start"));
  EXPECT_EQ(result.lines.back()[QLatin1String("event")].toString(), QStringLiteral("stop"));
  QString why;
  EXPECT_TRUE(testing::HeaderSizesMatch(File("service.wav"), &why)) << why.toStdString();
}

}  // namespace
}  // namespace earsight
