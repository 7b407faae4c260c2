// The sound server back end at a server of the test's own that is frozen,
// resumed and killed under a playing stream, and the back end's end at such a
// server. Each test runs in a child process (see ServerChild.h).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <ostream>
#include <string>

#include "ServerChild.h"
#include "audio/AudioEngine.h"
#include "audio/SoundServerBackend.h"
#include "support/PrivateSoundServer.h"

namespace earsight {
namespace {

using testing::kServerLimitMs;
using testing::SpinUntil;

void BreakDownAndRecover() {
  testing::PrivateSoundServer server(testing::ChildRuntimeFolder());
  QString why;
  ASSERT_TRUE(server.Start(&why)) << why.toStdString();
  SoundServerBackend backend;
  AudioEngine engine(backend, nullptr);
  ASSERT_TRUE(engine.EnsureRunning()) << backend.Error().toStdString();
  ASSERT_TRUE(SpinUntil([&] { return engine.Timeline() >= 44100; }, kServerLimitMs)) << "a second played";
  EXPECT_TRUE(engine.Failure().isEmpty()) << engine.Failure().toStdString();

  server.Signal(SIGSTOP);
  ASSERT_TRUE(SpinUntil([&] { return !engine.Failure().isEmpty(); }, kServerLimitMs)) << "the freeze went unseen";
  EXPECT_EQ(engine.Failure(), QStringLiteral("Sound output failed: the sound server stopped taking sound"));
  // Meanwhile the sound goes on into nowhere, so nothing waits for it forever.
  const int64_t frozenAt = engine.Timeline();
  EXPECT_TRUE(SpinUntil([&] { return engine.Timeline() >= frozenAt + 44100 / 2; }, kServerLimitMs));
  EXPECT_TRUE(engine.Running());

  server.Signal(SIGCONT);
  EXPECT_TRUE(SpinUntil([&] { return engine.Failure().isEmpty(); }, kServerLimitMs)) << "not fed again";

  server.Signal(SIGKILL);
  ASSERT_TRUE(SpinUntil([&] { return !engine.Failure().isEmpty(); }, kServerLimitMs)) << "the kill went unseen";
  EXPECT_EQ(engine.Failure(), QStringLiteral("Sound output failed: the sound server closed the stream"));
  engine.Stop();  // a stream closed under it stops cleanly
}

TEST(SoundServerBreakdown, AFrozenServerIsStuckAResumedOneIsFedAgainAKilledOneClosed) {
  if (testing::InServerChild()) return BreakDownAndRecover();
  EXPECT_TRUE(testing::PassesWithARuntimeFolderOfItsOwn(6 * kServerLimitMs));
}

// How the server stands when the back end is stopped and destroyed.
struct EndCase {
  const char* name;
  bool serverAtStart;     // a server answers when the back end is made
  int signalBeforeStart;  // sent to it before the back end is made (0: none)
  int signalWhilePlaying; // sent once a second has played (0: none)
  const char* failure;    // what the back end tells before it is destroyed
};

const EndCase kEndCases[] = {
    {"NoServer", false, 0, 0, "Sound output failed: no sound server"},
    {"FrozenBeforeTheStart", true, SIGSTOP, 0, "Sound output failed: the sound server stopped taking sound"},
    {"FrozenWhilePlaying", true, 0, SIGSTOP, "Sound output failed: the sound server stopped taking sound"},
    {"KilledWhilePlaying", true, 0, SIGKILL, "Sound output failed: the sound server closed the stream"},
};

// What "promptly" allows on a busy machine; the back end waits for no server.
constexpr int kEndLimitMs = 10000;

void EndAtTheServer(const EndCase& c) {
  testing::PrivateSoundServer server(testing::ChildRuntimeFolder());
  QString why;
  if (c.serverAtStart) ASSERT_TRUE(server.Start(&why)) << why.toStdString();
  if (c.signalBeforeStart != 0) server.Signal(c.signalBeforeStart);
  auto backend = std::make_unique<SoundServerBackend>();
  auto engine = std::make_unique<AudioEngine>(*backend, nullptr);
  ASSERT_TRUE(engine->EnsureRunning());
  if (c.signalWhilePlaying != 0) {
    ASSERT_TRUE(SpinUntil([&] { return engine->Timeline() >= 44100; }, kServerLimitMs)) << "a second played";
    ASSERT_TRUE(engine->Failure().isEmpty()) << engine->Failure().toStdString();
    server.Signal(c.signalWhilePlaying);
  }
  ASSERT_TRUE(SpinUntil([&] { return !engine->Failure().isEmpty(); }, kServerLimitMs));
  EXPECT_EQ(engine->Failure(), QLatin1String(c.failure));

  const auto start = std::chrono::steady_clock::now();
  auto ended = std::async(std::launch::async, [&] {
    engine->Stop();
    engine.reset();
    backend.reset();
  });
  if (ended.wait_for(std::chrono::milliseconds(kEndLimitMs)) != std::future_status::ready) {
    // The back end hangs: nothing can end its thread, so neither can this test.
    std::fprintf(stderr, "the back end did not end within %d ms\n", kEndLimitMs);
    std::_Exit(1);
  }
  std::printf("%sstopped and destroyed in %.1f ms\n", testing::kFigureMark, testing::MsSince(start));
}

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class SoundServerEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(SoundServerEnd, StopAndDestructionReturnPromptly) {
  if (testing::InServerChild()) return EndAtTheServer(GetParam());
  EXPECT_TRUE(testing::PassesWithARuntimeFolderOfItsOwn(4 * kServerLimitMs));
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerEnd, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace earsight
