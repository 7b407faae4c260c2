// The sound server back end finds a server that arrives after the back end has
// started, or comes back after it was killed, by itself: within two seconds of
// the server's first answer it plays to it again. Each test runs in a child
// process (see ServerChild.h).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "ServerChild.h"
#include "audio/AudioEngine.h"
#include "audio/SoundServerBackend.h"
#include "platform/AudioFormat.h"
#include "support/PrivateSoundServer.h"

namespace earsight {
namespace {

using testing::kServerLimitMs;
using testing::SpinUntil;

// The back end's promise, and what a busy two-core machine may add to it.
constexpr double kReturnPromiseMs = 2000;
constexpr double kBusyMachineSlackMs = 3000;

// Starts the server, waits until the back end plays to it, and checks how long
// that took from the server's first answer and that the sink plays the sound.
void ExpectPlayedToAfterTheServerStarts(testing::PrivateSoundServer& server, SoundServerBackend& backend,
                                        const AudioEngine& engine, const char* what) {
  QString why;
  ASSERT_TRUE(server.Start(&why)) << why.toStdString();
  ASSERT_TRUE(SpinUntil([&] { return engine.Failure().isEmpty(); }, kServerLimitMs))
      << "the server was not found again: " << engine.Failure().toStdString();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - server.AnsweredAt()).count();
  std::printf("%s%s: played to %.1f ms after the server answered\n", testing::kFigureMark, what, ms);
  ::testing::Test::RecordProperty("played_to_after_ms", static_cast<int>(ms));
  EXPECT_LE(ms, kReturnPromiseMs + kBusyMachineSlackMs);
  EXPECT_TRUE(backend.DeviceExists());
  // What the new stream's buffer holds: some, and no more than was asked for
  // (the server may grant less).
  EXPECT_GT(backend.LatencyFrames(), 0);
  EXPECT_LE(backend.LatencyFrames(), FramesForMs(SoundServerBackend::kDefaultTiming.bufferMs));
  EXPECT_TRUE(testing::SinkPlaysSound());
  EXPECT_TRUE(backend.Error().isEmpty()) << backend.Error().toStdString();
}

void StartBeforeTheServer() {
  testing::PrivateSoundServer server(testing::ChildRuntimeFolder());
  SoundServerBackend backend;
  AudioEngine engine(backend, nullptr);
  testing::SteadyTone tone;
  engine.AddVoice(tone);
  EXPECT_FALSE(backend.DeviceExists());
  ASSERT_TRUE(engine.EnsureRunning()) << "a start does not wait for a server";
  EXPECT_TRUE(engine.Running());
  EXPECT_EQ(engine.Failure(), QStringLiteral("Sound output failed: no sound server"));
  EXPECT_TRUE(backend.Error().startsWith(QLatin1String("no sound server"))) << backend.Error().toStdString();

  // Meanwhile the engine is rendered into nowhere at the clock's pace: neither
  // held up nor run ahead (a render pass and a busy machine's delay aside).
  const auto start = std::chrono::steady_clock::now();
  const int64_t from = engine.Timeline();
  ASSERT_TRUE(SpinUntil([&] { return engine.Timeline() >= from + kSampleRate; }, kServerLimitMs)) << "held up";
  const int64_t rendered = engine.Timeline() - from;
  const double ms = testing::MsSince(start);
  EXPECT_LE(rendered, FramesForMs(static_cast<int64_t>(ms) + 250)) << "ran ahead of the clock: " << ms << " ms";
  EXPECT_EQ(engine.Failure(), QStringLiteral("Sound output failed: no sound server")) << "still none";

  ExpectPlayedToAfterTheServerStarts(server, backend, engine, "arrived");
  engine.RemoveVoice(tone);
}

TEST(SoundServerReturn, AServerThatArrivesAfterTheStartIsPlayedTo) {
  if (testing::InServerChild()) return StartBeforeTheServer();
  EXPECT_TRUE(testing::PassesWithARuntimeFolderOfItsOwn(4 * kServerLimitMs));
}

void KillAndRestartTheServer() {
  testing::PrivateSoundServer server(testing::ChildRuntimeFolder());
  QString why;
  ASSERT_TRUE(server.Start(&why)) << why.toStdString();
  SoundServerBackend backend;
  AudioEngine engine(backend, nullptr);
  testing::SteadyTone tone;
  engine.AddVoice(tone);
  ASSERT_TRUE(engine.EnsureRunning());
  ASSERT_TRUE(SpinUntil([&] { return engine.Timeline() >= kSampleRate; }, kServerLimitMs)) << "a second played";
  ASSERT_TRUE(engine.Failure().isEmpty()) << engine.Failure().toStdString();
  EXPECT_TRUE(testing::SinkPlaysSound());

  server.Kill();
  ASSERT_TRUE(SpinUntil([&] { return !engine.Failure().isEmpty(); }, kServerLimitMs)) << "the kill went unseen";
  EXPECT_EQ(engine.Failure(), QStringLiteral("Sound output failed: the sound server closed the stream"));
  EXPECT_TRUE(SpinUntil([&] { return !backend.DeviceExists(); }, kServerLimitMs));
  const int64_t killedAt = engine.Timeline();
  EXPECT_TRUE(SpinUntil([&] { return engine.Timeline() >= killedAt + kSampleRate / 2; }, kServerLimitMs))
      << "the sound stopped going on";

  ExpectPlayedToAfterTheServerStarts(server, backend, engine, "restarted");
  engine.RemoveVoice(tone);
}

TEST(SoundServerReturn, AKilledServerStartedAgainIsPlayedToAgain) {
  if (testing::InServerChild()) return KillAndRestartTheServer();
  EXPECT_TRUE(testing::PassesWithARuntimeFolderOfItsOwn(4 * kServerLimitMs));
}

}  // namespace
}  // namespace earsight
