// The learn command as a learner takes it: keys on a terminal, answers from
// what the scenes show, the progress kept through a signal and a restart.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <csignal>

#include "settings/SettingsFile.h"
#include "support/SceneReading.h"
#include "support/WavFile.h"

namespace earsight {
namespace {

Question QuestionNamed(const QString& name) {
  return name == QLatin1String("band") ? Question::Band : name == QLatin1String("motion") ? Question::Motion : Question::Place;
}

class LearnCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The fastest voice: the same steps, sooner.
    const QString profiles = dir.filePath(QStringLiteral("config/earsight/profiles"));
    ASSERT_TRUE(QDir().mkpath(profiles));
    QFile profile(profiles + QStringLiteral("/default.conf"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write("[speech]\nrate=1\n");
  }
  void TearDown() override {
    for (const int fd : {master, slave})
      if (fd >= 0) ::close(fd);
  }
  void Start(const QStringList& more = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QString::fromLocal8Bit(::ptsname(master)));
    process.start(QStringLiteral(EARSIGHT_BINARY), QStringList{QStringLiteral("learn")} + more);
    ASSERT_TRUE(process.waitForStarted());
  }
  // The next line of the event; empty when the command ended first.
  QJsonObject Await(const char* event) {
    for (;;) {
      while (process.canReadLine()) {
        const QByteArray line = process.readLine();
        said += line;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object[QLatin1String("event")].toString() == QLatin1String(event)) return object;
      }
      if (!process.waitForReadyRead(120000)) return {};
    }
  }
  void Type(char key) { ASSERT_EQ(::write(master, &key, 1), 1); }
  CourseRecord Kept() const {
    QString problem;
    const std::optional<SettingsFile> file =
        SettingsFile::ForProfile(QStringLiteral("default"), &problem, dir.filePath(QStringLiteral("config/earsight/profiles")));
    return file ? file->Load(nullptr).course : CourseRecord{};
  }

  QTemporaryDir dir;
  QProcess process;
  QByteArray said;
  int master = -1, slave = -1;
};

// Three answers read from the scenes' pictures are right; a SIGTERM while the
// fourth is asked keeps them in the profile, and the next start goes on from
// them and says so. The sound of it all is in the file.
TEST_F(LearnCommand, AnswersFromThePicturesAreKeptThroughASignalAndARestart) {
  const QString wavPath = dir.filePath(QStringLiteral("learn.wav"));
  Start({QStringLiteral("--audio-out"), wavPath, QStringLiteral("--scene-dir"), dir.filePath(QStringLiteral("scenes"))});
  for (int answer = 1; answer <= 4; ++answer) {
    const QJsonObject asked = Await("ask");
    ASSERT_FALSE(asked.isEmpty()) << said.toStdString();
    EXPECT_EQ(asked[QLatin1String("lesson")].toInt(), 1);
    EXPECT_FALSE(asked.contains(QLatin1String("answer"))) << "the line never tells the answer";
    std::vector<QImage> frames;
    for (const QJsonValue path : asked[QLatin1String("scene")].toArray()) frames.emplace_back(path.toString());
    ASSERT_FALSE(frames.empty());
    ASSERT_FALSE(frames.front().isNull());
    if (answer == 4) break;  // stopped while it is asked
    const int choice = testing::AnswerFromPictures(frames, QuestionNamed(asked[QLatin1String("question")].toString()),
                                                   static_cast<AnalysisMode>(asked[QLatin1String("mode")].toInt()),
                                                   asked[QLatin1String("choices")].toInt());
    Type(static_cast<char>('0' + choice));
    const QJsonObject answered = Await("answer");
    EXPECT_TRUE(answered[QLatin1String("right")].toBool()) << said.toStdString();
  }
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << process.readAllStandardError().toStdString();
  const CourseRecord kept = Kept();
  EXPECT_EQ(kept.lesson, 1);
  EXPECT_EQ(kept.lessons[0].attempts, 3);
  EXPECT_EQ(kept.lessons[0].right, 3);
  EXPECT_EQ(kept.lessons[0].recent, QStringLiteral("111"));
  EXPECT_FALSE(kept.lessons[0].date.isEmpty());

  const testing::WavFile wav = testing::ReadWav(wavPath);
  ASSERT_TRUE(wav.ok);
  EXPECT_GT(wav.samples.size(), size_t{2 * 44100 * 10}) << "speech and scenes, whole";

  said.clear();
  Start();
  const QJsonObject greeting = Await("say");
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  ASSERT_TRUE(process.waitForFinished(60000));
  ASSERT_FALSE(greeting.isEmpty()) << said.toStdString();
  EXPECT_TRUE(said.contains("So far 3 of 3 right")) << said.toStdString();
}

// The level of both channels of a stretch of a recording, on the scale of a
// full-scale sample.
std::pair<double, double> Levels(const testing::WavFile& wav, int64_t fromMs, int64_t toMs) {
  const int64_t from = fromMs * 44100 / 1000, to = std::min<int64_t>(toMs * 44100 / 1000, wav.samples.size() / 2);
  double left = 0, right = 0;
  for (int64_t frame = from; frame < to; ++frame) {
    left += double(wav.samples[2 * frame]) * wav.samples[2 * frame];
    right += double(wav.samples[2 * frame + 1]) * wav.samples[2 * frame + 1];
  }
  const double frames = std::max<int64_t>(to - from, 1);
  return {std::sqrt(left / frames) / 32768, std::sqrt(right / frames) / 32768};
}

// Speech and scenes take turns in the sound: the words before the first
// example are heard in the middle, and the example, a mass on the left, is
// then heard leaning left, at least twice as loud there: a word over it, as
// loud as the voice is, would even the two sides out.
TEST_F(LearnCommand, SpeechAndScenesTakeTurnsInTheSound) {
  const QString wavPath = dir.filePath(QStringLiteral("turns.wav"));
  Start({QStringLiteral("--audio-out"), wavPath});
  QJsonObject words;
  for (QJsonObject line = Await("say"); !line.isEmpty(); line = Await("say")) {
    if (line[QLatin1String("text")].toString().startsWith(QLatin1String("A bright mass on the left"))) {
      words = line;
      break;
    }
  }
  ASSERT_FALSE(words.isEmpty()) << said.toStdString();
  const QJsonObject scene = Await("play");
  const QJsonObject after = Await("say");
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  ASSERT_TRUE(process.waitForFinished(60000));
  ASSERT_FALSE(after.isEmpty()) << said.toStdString();
  const int64_t wordsAt = words[QLatin1String("at_ms")].toInteger(), sceneAt = scene[QLatin1String("at_ms")].toInteger(),
                afterAt = after[QLatin1String("at_ms")].toInteger();
  ASSERT_LT(wordsAt + 1000, sceneAt);
  ASSERT_LT(sceneAt + 2000, afterAt);

  const testing::WavFile wav = testing::ReadWav(wavPath);
  ASSERT_TRUE(wav.ok);
  const auto [wordsLeft, wordsRight] = Levels(wav, wordsAt + 100, sceneAt - 100);
  EXPECT_GT(wordsLeft, 0.02);
  EXPECT_NEAR(wordsRight, wordsLeft, wordsLeft * 0.01) << "the voice is heard in the middle";
  const auto [sceneLeft, sceneRight] = Levels(wav, sceneAt + 100, afterAt - 300);
  EXPECT_GT(sceneLeft, 0.02) << "the tram sound is heard";
  EXPECT_LT(sceneRight, sceneLeft / 2) << "leaning left, with no word over it";
}

// The report reads the profile: a table, or a JSON object a lesson.
TEST_F(LearnCommand, TheReportTellsEachLessonsProgress) {
  QFile profile(dir.filePath(QStringLiteral("config/earsight/profiles/default.conf")));
  ASSERT_TRUE(profile.open(QIODevice::Append));
  profile.write("[course]\nlesson=2\nlesson1=attempts:40 right:36 level:2 passed:yes seconds:930 date:2026-12-17\n"
                "lesson2=attempts:4 right:1 level:0 passed:no seconds:60 date:2026-12-18 recent:0100\n");
  profile.close();
  Start({QStringLiteral("--report"), QStringLiteral("--json")});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
  ASSERT_EQ(lines.size(), 6);
  const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
  EXPECT_EQ(first[QLatin1String("passed")].toBool(), true);
  EXPECT_EQ(first[QLatin1String("attempts")].toInt(), 40);
  EXPECT_DOUBLE_EQ(first[QLatin1String("accuracy")].toDouble(), 0.9);
  EXPECT_EQ(first[QLatin1String("level")].toInt(), 3);
  EXPECT_EQ(first[QLatin1String("seconds")].toInt(), 930);
  EXPECT_EQ(first[QLatin1String("date")].toString(), QStringLiteral("2026-12-17"));
  EXPECT_TRUE(QJsonDocument::fromJson(lines[5]).object()[QLatin1String("accuracy")].isNull()) << "not begun";

  Start({QStringLiteral("--report")});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString table = QString::fromUtf8(process.readAllStandardOutput());
  EXPECT_TRUE(table.contains(QStringLiteral("Lesson 1: the tram sound's place"))) << table.toStdString();
  EXPECT_TRUE(table.contains(QStringLiteral("90 %"))) << table.toStdString();
  EXPECT_TRUE(table.contains(QStringLiteral("Next: Lesson 2: what each tram mode follows."))) << table.toStdString();
}

}  // namespace
}  // namespace earsight
