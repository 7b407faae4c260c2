// 'earsight run' as a user runs it, on sources that fail as servers on the
// street and FIFOs do: the reason it tells on stderr, that it ends when its
// work is done or a signal comes, and its WAV file whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "GstClosedPort.h"
#include "support/StreamServer.h"
#include "support/WavFile.h"

namespace earsight {
namespace {

// Far beyond what a run here takes on a loaded machine; a run that hangs
// (minutes, or until killed) cannot meet it.
constexpr int kPatienceMs = 60000;

class CaptureRun : public ::testing::Test {
 protected:
  void Start(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(EARSIGHT_BINARY),
                  QStringList{QStringLiteral("run"), QStringLiteral("--mode"), QStringLiteral("0"),
                              QStringLiteral("--snapshot-dir"), File("snapshots"), QStringLiteral("--audio-out"), Wav()} +
                      args);
    ASSERT_TRUE(process.waitForStarted());
  }
  // Reads event lines until one satisfies the condition; false if the run
  // ended or the patience ran out first.
  bool ReadUntil(const std::function<bool(const QJsonObject&)>& condition) {
    for (;;) {
      while (process.canReadLine()) {
        const QJsonObject line = QJsonDocument::fromJson(process.readLine()).object();
        lines.push_back(line);
        if (condition(line)) return true;
      }
      if (!process.waitForReadyRead(kPatienceMs)) return false;
    }
  }
  // The exit status, or nothing (and the run killed) if it did not end in time.
  std::optional<int> Finish() {
    if (!process.waitForFinished(kPatienceMs)) {
      process.kill();
      process.waitForFinished();
      return std::nullopt;
    }
    while (process.canReadLine()) lines.push_back(QJsonDocument::fromJson(process.readLine()).object());
    return process.exitStatus() == QProcess::NormalExit ? std::optional<int>(process.exitCode()) : std::nullopt;
  }
  // The program's own lines on stderr.
  QStringList Told() {
    QStringList told;
    for (const QString& line : QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n')))
      if (line.startsWith(QLatin1String("earsight"))) told << line;
    return told;
  }
  void ExpectWholeWav() {
    QString why;
    EXPECT_TRUE(testing::HeaderSizesMatch(Wav(), &why)) << why.toStdString();
  }
  QString File(const char* name) const { return dir.filePath(QLatin1String(name)); }
  QString Wav() const { return File("out.wav"); }
  QString Fifo() {
    const QString path = File("frames.fifo");
    if (!QFile::exists(path)) {
      EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    return path;
  }
  bool SawALiveTick() const {
    for (const QJsonObject& line : lines)
      if (line[QLatin1String("event")].toString() == QLatin1String("tick") && !line[QLatin1String("fallback")].toBool())
        return true;
    return false;
  }

  QTemporaryDir dir;
  QProcess process;
  std::vector<QJsonObject> lines;
};

QString LostLine(const QString& why) {
  return QStringLiteral("earsight run: source lost (%1); analysing the fallback frame").arg(why);
}

// Each way a server fails is told in a sentence of the program's own, with
// the server's address where it is the server's doing: the library's words
// ("Internal data stream error.", "Found", "Server does not support
// seeking.") tell a walker nothing.
TEST_F(CaptureRun, AServersFailureIsToldInTheProgramsWords) {
  const struct {
    const char* name;
    bool closed;        // a closed port, else mjpeg-server.py
    const char* fault;  // of mjpeg-server.py, or null
    const char* path;   // asked of the server instead of its stream's, or null
    const char* told;   // %1: the server's host:port
  } cases[] = {
      {"closed port", true, nullptr, nullptr, "the server at %1 refused the connection"},
      {"redirect loop", false, "redirect", nullptr, "the server at %1 redirects in a loop"},
      {"reset mid-frame", false, "reset", nullptr, "the connection to the server at %1 was broken"},
      {"frame without a length", false, "no-length", nullptr, "the stream sent more than 8 MiB without a whole picture"},
      {"no such stream", false, nullptr, "/no-such-stream", "the server at %1 has no stream at this address (HTTP 404)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ClosedPort closed;
    std::optional<testing::StreamServer> server;
    QUrl address(closed.Url());
    if (!c.closed) {
      server.emplace(testing::StreamServer::Kind::HttpMjpeg, QLatin1String(c.fault));
      ASSERT_TRUE(server->Start());
      address = QUrl(server->Url());
    }
    if (c.path != nullptr) address.setPath(QLatin1String(c.path));
    const QString url = address.toString();
    Start({QStringLiteral("--source"), url, QStringLiteral("--ticks"), QStringLiteral("3"), QStringLiteral("--time-step"),
           QStringLiteral("100")});
    const std::optional<int> status = Finish();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    const QString hostPort = QStringLiteral("%1:%2").arg(address.host()).arg(address.port());
    EXPECT_EQ(Told().join(QLatin1Char('\n')).toStdString(),
              LostLine(QString::fromLatin1(c.told).replace(QLatin1String("%1"), hostPort)).toStdString());
    ExpectWholeWav();
    lines.clear();
  }
}

// A FIFO given as the video. Without a writer its opening would wait for
// one: the run goes on, tells that no picture comes, and ends when its ticks
// are done. With a writer, the video it writes plays.
TEST_F(CaptureRun, AFifoWithoutAWriterIsLostAndTheRunEndsWithItsTicks) {
  const QString fifo = Fifo();
  Start({QStringLiteral("--source"), fifo, QStringLiteral("--ticks"), QStringLiteral("10"), QStringLiteral("--time-step"),
         QStringLiteral("100")});
  const std::optional<int> status = Finish();
  ASSERT_TRUE(status.has_value()) << "the run ended";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(Told().join(QLatin1Char('\n')).toStdString(), LostLine(QStringLiteral("no picture for 2 s")).toStdString());
  ExpectWholeWav();
  EXPECT_FALSE(SawALiveTick());

  // The demo video through the FIFO, written as the run reads it.
  lines.clear();
  Start({QStringLiteral("--source"), fifo, QStringLiteral("--ticks"), QStringLiteral("10"), QStringLiteral("--time-step"),
         QStringLiteral("300")});
  std::thread writer([fifo] {
    QFile video(QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/demo-tram.avi"));
    if (!video.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = video.readAll();
    // Opened once the run reads the FIFO; never waiting on a run that does not.
    int fd = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (fd < 0 && std::chrono::steady_clock::now() < until) {
      fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    for (qsizetype at = 0; at < bytes.size();) {
      const ssize_t written = ::write(fd, bytes.constData() + at, static_cast<size_t>(bytes.size() - at));
      if (written <= 0) break;
      at += written;
    }
    ::close(fd);
  });
  const std::optional<int> played = Finish();
  writer.join();
  ASSERT_TRUE(played.has_value());
  EXPECT_EQ(*played, 0);
  EXPECT_TRUE(SawALiveTick()) << "the video through the FIFO was analysed";
  ExpectWholeWav();
}

// A FIFO whose writer holds it open and writes nothing: the pipeline waits in
// a read. SIGTERM ends the run all the same, promptly, with its WAV file whole.
TEST_F(CaptureRun, SigtermEndsARunWhoseSourceWaitsInARead) {
  const QString fifo = Fifo();
  // Open for reading and writing: a writer that never writes, opened without waiting.
  const int silentWriter = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(silentWriter, 0);
  Start({QStringLiteral("--source"), fifo, QStringLiteral("--forever"), QStringLiteral("--time-step"),
         QStringLiteral("100")});
  const bool ticked = ReadUntil([](const QJsonObject& line) { return line[QLatin1String("event")].toString() == QLatin1String("tick"); });
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  const std::optional<int> status = Finish();
  ::close(silentWriter);
  EXPECT_TRUE(ticked) << "the run went on while the source waited";
  ASSERT_TRUE(status.has_value()) << "SIGTERM ended the run";
  EXPECT_EQ(*status, 128 + SIGTERM);
  ExpectWholeWav();
}

}  // namespace
}  // namespace earsight
