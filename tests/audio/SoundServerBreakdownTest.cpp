// The sound server back end at a server of the test's own that is frozen,
// resumed and killed under a playing stream. The stream runs in a child process
// of this test program (Qt connects to one sound server per process, at its
// first use), which the parent points at the private server.
#include <gtest/gtest.h>

#include <signal.h>

#include "audio/AudioEngine.h"
#include "audio/SoundServerBackend.h"
#include "support/ChildTest.h"
#include "support/EventLoop.h"
#include "support/PrivateSoundServer.h"

namespace earsight {
namespace {

constexpr char kChildMark[] = "EARSIGHT_SOUND_SERVER_BREAKDOWN_CHILD";
constexpr char kServerPid[] = "EARSIGHT_PRIVATE_SOUND_SERVER_PID";

// Generous limits for a busy machine: each waits for a state, none measures time.
constexpr int kLimitMs = 30000;

void BreakDownAndRecover(pid_t server) {
  SoundServerBackend backend;
  AudioEngine engine(backend, nullptr);
  ASSERT_TRUE(engine.EnsureRunning()) << backend.Error().toStdString();
  ASSERT_TRUE(testing::SpinUntil([&] { return engine.Timeline() >= 44100; }, kLimitMs)) << "a second played";
  EXPECT_TRUE(engine.Failure().isEmpty()) << engine.Failure().toStdString();

  ::kill(server, SIGSTOP);
  ASSERT_TRUE(testing::SpinUntil([&] { return !engine.Failure().isEmpty(); }, kLimitMs)) << "the freeze went unseen";
  EXPECT_EQ(engine.Failure(), QStringLiteral("Sound output failed: the sound server stopped taking sound"));
  // Meanwhile the sound goes on into nowhere, so nothing waits for it forever.
  const int64_t frozenAt = engine.Timeline();
  EXPECT_TRUE(testing::SpinUntil([&] { return engine.Timeline() >= frozenAt + 44100 / 2; }, kLimitMs));
  EXPECT_TRUE(engine.Running());

  ::kill(server, SIGCONT);
  EXPECT_TRUE(testing::SpinUntil([&] { return engine.Failure().isEmpty(); }, kLimitMs)) << "not fed again";

  ::kill(server, SIGKILL);
  ASSERT_TRUE(testing::SpinUntil([&] { return !engine.Failure().isEmpty(); }, kLimitMs)) << "the kill went unseen";
  EXPECT_EQ(engine.Failure(), QStringLiteral("Sound output failed: the sound server closed the stream"));
  engine.Stop();  // a stream closed under it stops cleanly
}

TEST(SoundServerBreakdown, AFrozenServerIsStuckAResumedOneIsFedAgainAKilledOneClosed) {
  if (qEnvironmentVariableIsSet(kChildMark)) {
    BreakDownAndRecover(static_cast<pid_t>(qEnvironmentVariableIntValue(kServerPid)));
    return;
  }
  testing::PrivateSoundServer server;
  QString why;
  ASSERT_TRUE(server.Start(&why)) << why.toStdString();
  QProcessEnvironment environment = server.Environment(QProcessEnvironment::systemEnvironment());
  environment.insert(QLatin1String(kServerPid), QString::number(server.Pid()));
  EXPECT_TRUE(testing::PassesInChild(environment, kChildMark, 6 * kLimitMs));
}

}  // namespace
}  // namespace earsight
