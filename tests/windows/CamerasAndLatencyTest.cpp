#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "capture/Cameras.h"
#include "settings/LatencyMeter.h"

namespace earsight {
namespace {

struct Ran {
  int code;
  QString out, err;
};

Ran RunEarsight(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(EARSIGHT_BINARY), args);
  EXPECT_TRUE(process.waitForFinished(30000));
  return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

// A machine without cameras, whatever this one has: a GStreamer with no
// plug-ins has no device provider, so it finds no device of any kind.
TEST(Cameras, CommandSaysThereAreNoneWhereThereAreNone) {
  const QTemporaryDir noPlugins;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), noPlugins.path());
  env.insert(QStringLiteral("GST_PLUGIN_PATH_1_0"), noPlugins.path());
  env.insert(QStringLiteral("GST_REGISTRY_1_0"), noPlugins.filePath(QStringLiteral("registry.bin")));
  const Ran ran = RunEarsight({QStringLiteral("cameras")}, env);
  EXPECT_EQ(ran.code, 0) << ran.err.toStdString();
  EXPECT_EQ(ran.out, QStringLiteral("no camera found; the program will use the fallback picture or a --source video\n"));
  EXPECT_EQ(RunEarsight({QStringLiteral("cameras"), QStringLiteral("extra")}).code, 2);
}

TEST(Cameras, HelpNamesTheKeysAndTheCameraOption) {
  const Ran ran = RunEarsight({QStringLiteral("--help")});
  EXPECT_EQ(ran.code, 0);
  for (const char* text : {"--camera INDEX|NAME", "--no-speech", "F5", "Ctrl+Shift+S", "cameras"})
    EXPECT_TRUE(ran.out.contains(QLatin1String(text))) << text;
}

TEST(Cameras, AChoiceByIndexOrName) {
  const QStringList names = {QStringLiteral("Integrated Camera"), QStringLiteral("USB Video"), QStringLiteral("usb video 2")};
  const struct {
    const char* choice;
    int index;
  } rows[] = {{"", 0}, {"1", 1}, {"2", 2}, {"3", -1}, {"-1", -1}, {"USB Video", 1},
              {"usb video 2", 2}, {"integrated", 0}, {"webcam", -1}};
  for (const auto& row : rows) EXPECT_EQ(FindCamera(QLatin1String(row.choice), names), row.index) << row.choice;
  EXPECT_EQ(FindCamera(QString(), {}), -1);
}

TEST(Latency, MedianOfTheLastHundredFramesThatGaveACue) {
  std::chrono::steady_clock::time_point now{};
  LatencyMeter meter([&now] { return now; });
  EXPECT_EQ(meter.Count(), 0);
  EXPECT_EQ(meter.Median(), 0);
  meter.CueLeft();  // a volume write with no frame before it is no cue
  EXPECT_EQ(meter.Count(), 0);
  for (int ms : {30, 10, 20}) {
    meter.FrameArrived();
    now += std::chrono::milliseconds(ms);
    meter.CueLeft();
    now += std::chrono::milliseconds(500);
    meter.CueLeft();  // only the first sample of a frame counts
  }
  EXPECT_EQ(meter.Count(), 3);
  EXPECT_DOUBLE_EQ(meter.Median(), 20);
  EXPECT_DOUBLE_EQ(meter.Last(), 20);
  meter.FrameArrived();  // a frame that gave no cue leaves no figure
  meter.FrameArrived();
  now += std::chrono::milliseconds(4);
  meter.CueLeft();
  EXPECT_DOUBLE_EQ(meter.Last(), 4);
  EXPECT_DOUBLE_EQ(meter.Median(), 15);  // even count: the mean of the middle two
  for (int i = 0; i < 150; ++i) {
    meter.FrameArrived();
    now += std::chrono::milliseconds(100);
    meter.CueLeft();
  }
  EXPECT_EQ(meter.Count(), LatencyMeter::kKept);
  EXPECT_EQ(meter.Total(), 154);
  EXPECT_DOUBLE_EQ(meter.Median(), 100);
}

}  // namespace
}  // namespace earsight
