// Playback logic over a fake device that completes blocks only when told, so
// every pass of the worker is observable. These tests also run under
// ThreadSanitizer (label "worker").
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "generator/Playback.h"
#include "generator/Synthesis.h"
#include "windows/Program.h"
#include "support/EventLoop.h"
#include "support/FakeWaveOutDevice.h"
#include "support/Fakes.h"
#include "support/QStringPrinter.h"
#include "windows/Form2.h"

namespace earsight {
namespace {

using testing::FakeWaveOutDevice;
using testing::Spin;
using testing::SpinUntil;
using Block = std::vector<int16_t>;

// One tone with its own level in the left and in the right output channel. Tests fill it by
// position, as in {kSquare, 100, 20000, 5000}, so reordering the fields would silently swap
// values.
struct Song {
  int32_t shape, frequency, left, right;
};

// The blocks that playback from time 0 makes with fixed parameters.
std::vector<Block> ExpectedBlocks(Song first, Song second, int32_t blockBytes, int count) {
  GeneratorParameters p;
  p.Song1Shape = first.shape;
  p.Song1Freq = first.frequency;
  p.Song1LeftLevel = first.left;
  p.Song1RightLevel = first.right;
  p.Song2Shape = second.shape;
  p.Song2Freq = second.frequency;
  p.Song2LeftLevel = second.left;
  p.Song2RightLevel = second.right;
  std::vector<Block> blocks;
  // One channel's frames plus one: a block of 32768 bytes has 8192 frames and gets 8193 entries,
  // the number of points the pulse test finds in the chart.
  Block left(blockBytes / 4 + 1), right(blockBytes / 4 + 1);
  // Both clocks live outside the loop so that a block goes on where the one before it ended.
  // Asking for a single block gives one that starts at time 0.
  double leftClock = 0, rightClock = 0;
  for (int k = 0; k < count; ++k) {
    blocks.emplace_back(blockBytes / 2);
    SynthesizeStereoBlock(p, blocks.back().data(), left.data(), right.data(), blockBytes / 2, leftClock, rightClock);
  }
  return blocks;
}

// The window's start-up songs: two 100 Hz squares at level 20000.
const Song kStartSong{kSquare, 100, 20000, 20000};

// Joins a Playback to a window panel, a fake device and recorded messages. The playback is
// declared last because it works on the others: it is destroyed first, which ends a running worker
// while the device still exists. Blocks stay queued until a test completes them, so a worker can
// be held at a known point.
class PlaybackTest : public ::testing::Test {
 protected:
  QString Caption() const { return panel.btnPlay.Caption(); }
  void SetContinuous() { panel.ComboBox1.SetItemIndex(1); }
  // Lets one more block complete and waits for the worker's answer, if any.
  void CompleteAndWaitForWrite(size_t writes) {
    // The argument is the total number of writes since the device was made, not an increase. A
    // failed assertion here leaves this helper but not the test that called it.
    ASSERT_TRUE(device.CompleteOldest());
    ASSERT_TRUE(device.WaitForWrites(writes)) << "the worker did not queue block " << writes;
  }
  // Nothing happens for a while (a worker that should be waiting stays waiting).
  void ExpectNoWriteBeyond(size_t writes) {
    // The absence of a write cannot be waited for, so the worker gets a fixed 80 ms in which a
    // wrong write would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(device.WriteCount(), writes);
  }

  GeneratorParameters parameters;
  GeneratorPanel panel{parameters};
  FakeWaveOutDevice device;
  testing::RecordingMessages messages;
  Playback playback{panel, device, messages};
};

TEST_F(PlaybackTest, OpenAudioSizesTheBlocksAndOneAllocationFromTheMultiplier) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const struct {
    const char* multiplierText;
    int32_t blockBytes;
    size_t bufferBytes;  // with 4096-byte pages
  } cases[] = {{"32", 32768, 229376}, {" 4", 4096, 28672}, {"2.9", 2048, 16384},
               {"1", 1024, 8192},     {"1024", 1048576, 7340032}};
  // A block is the whole part of the multiplier times 1024 bytes, so 2.9 gives 2048. The buffer
  // holds seven blocks rounded up to whole pages: with 4096-byte pages, 7 * 2048 = 14336 becomes
  // 16384, while 7 * 4096 = 28672 is already seven pages.
  for (const auto& c : cases) {
    panel.DDSpinEdit1.SetText(QLatin1String(c.multiplierText));
    playback.OpenAudio();
    ASSERT_TRUE(playback.IsOpen()) << c.multiplierText;
    EXPECT_EQ(playback.BlockBytes(), c.blockBytes) << c.multiplierText;
    EXPECT_EQ(playback.BufferBytes() % page, 0u);
    EXPECT_GE(playback.BufferBytes(), 7u * static_cast<size_t>(c.blockBytes));
    if (page == 4096) {
      EXPECT_EQ(playback.BufferBytes(), c.bufferBytes) << c.multiplierText;
    }
    EXPECT_GE(panel.Series1.Points().capacity(), c.blockBytes / 4 + 1) << "a pulse plots without allocating";
    EXPECT_EQ(device.Log().last(), QStringLiteral("open %1").arg(c.blockBytes));
  }
}

TEST_F(PlaybackTest, OneOpenDeviceReopenedOnlyForAnotherBlockSize) {
  playback.OpenAudio();
  playback.OpenAudio();
  playback.btnPlayClick();  // opens again before playing: the same size keeps the device
  EXPECT_EQ(device.Log(), QStringList({"open 32768", "write"}));
  panel.DDSpinEdit1.SetValue(4);
  playback.OpenAudio();
  EXPECT_EQ(device.Log(), QStringList({"open 32768", "write", "close", "open 4096"}));
  EXPECT_EQ(playback.BlockBytes(), 4096);
}

TEST_F(PlaybackTest, NoSoundDeviceShowsThePlainMessageAndChangesNothing) {
  device.exists = false;
  panel.se1LLev.SetText(QStringLiteral("123"));  // runs its handler: Song1LeftLevel 123
  parameters.Song1LeftLevel = 7;               // ... and set back, to see that Play copies nothing
  playback.btnPlayClick();
  EXPECT_EQ(messages.messages, QStringList({QStringLiteral("Ошибка аудиоустройства")}));
  EXPECT_TRUE(messages.errors.isEmpty()) << "a plain box, not the error box";
  EXPECT_EQ(Caption(), QStringLiteral("Play"));
  EXPECT_EQ(parameters.Song1LeftLevel, 7);
  // The window starts with 100 Hz for this song, so a 0 here shows that Play gave up before
  // copying the window's values.
  EXPECT_EQ(parameters.Song1Freq, 0);
  EXPECT_EQ(parameters.Song2Shape, 0);
  EXPECT_EQ(playback.LeftClock(), 0);
  EXPECT_EQ(device.WriteCount(), 0u);
  EXPECT_EQ(panel.Series1.Count(), 0);
  SetContinuous();
  playback.btnPlayClick();
  EXPECT_EQ(messages.messages.size(), 2) << "every Play says so";
  EXPECT_EQ(Caption(), QStringLiteral("Play"));
  EXPECT_FALSE(playback.HasWorker());
}

TEST_F(PlaybackTest, DeviceThatCannotBeOpenedPlaysNothingAndSaysSo) {
  // Unlike in the test above, a device exists here but refuses to open. OpenAudio stays silent
  // about it, and the message comes when playback is asked for.
  device.canOpen = false;
  playback.OpenAudio();
  EXPECT_FALSE(playback.IsOpen());
  EXPECT_TRUE(messages.messages.isEmpty()) << "opening reports nothing";
  playback.TogglePlayback();
  EXPECT_EQ(messages.messages, QStringList({QStringLiteral("Ошибка аудиоустройства")}));
  EXPECT_EQ(parameters.Song1Freq, 0);
  EXPECT_EQ(device.WriteCount(), 0u);
}

TEST_F(PlaybackTest, PulseQueuesOneBlockFromTheWindowAndPlotsTheRightChannel) {
  panel.se1RLev.SetValue(5000);
  panel.se2LLev.SetValue(3000);
  panel.rgR.SetItemIndex(kSine);
  panel.seRfreq.SetValue(1000);
  // The handlers ran; Play must copy all eight anyway.
  for (auto* value : {&parameters.Song1Freq, &parameters.Song2Freq, &parameters.Song1Shape, &parameters.Song2Shape,
                      &parameters.Song1LeftLevel, &parameters.Song1RightLevel, &parameters.Song2LeftLevel,
                      &parameters.Song2RightLevel})
    value->store(0);
  playback.btnPlayClick();
  EXPECT_EQ(Caption(), QStringLiteral("Play"));
  EXPECT_FALSE(playback.ContinuousMode());
  EXPECT_FALSE(playback.HasWorker());
  EXPECT_EQ(parameters.Song1Freq, 100);
  EXPECT_EQ(parameters.Song2Freq, 1000);
  EXPECT_EQ(parameters.Song1Shape, kSquare);
  EXPECT_EQ(parameters.Song2Shape, kSine);
  EXPECT_EQ(parameters.Song1LeftLevel, 20000);
  EXPECT_EQ(parameters.Song1RightLevel, 5000);
  EXPECT_EQ(parameters.Song2LeftLevel, 3000);
  EXPECT_EQ(parameters.Song2RightLevel, 20000);
  ASSERT_EQ(device.WriteCount(), 1u);
  // Built from the window's values and not from the parameters, which were zeroed above, so a
  // match also proves that the copy came before the synthesis.
  EXPECT_EQ(device.Block(0), ExpectedBlocks({kSquare, 100, 20000, 5000}, {kSine, 1000, 3000, 20000}, 32768, 1)[0]);
  // A block of 32768 bytes has 8192 frames of 4 bytes, so after one pulse both clocks stand at
  // 8192 / 44100, about 0.186 s.
  EXPECT_EQ(playback.LeftClock(), 8192.0 / 44100);
  EXPECT_EQ(playback.RightClock(), 8192.0 / 44100);
  // The chart shows the right channel's block: each song at its right level.
  ASSERT_EQ(panel.Series1.Count(), 8193);
  ASSERT_EQ(panel.Series2.Count(), 8193);
  EXPECT_EQ(panel.Series1.Points().first(), QPointF(0, 5000));
  // Point 1 lies one frame in: 20000 * sin(2 * pi * 1000 / 44100) is about 2839.89. The last x
  // value below is 8192 / 44100 s in milliseconds, about 185.76.
  EXPECT_EQ(panel.Series2.Points()[1].y(), 2839.886359152536);
  EXPECT_EQ(panel.Series1.Points().last().x(), 185.75963718820861);
}

TEST_F(PlaybackTest, EveryPulseIsQueuedEvenWhileTheLastOneStillPlays) {
  panel.DDSpinEdit1.SetValue(4);
  playback.OpenAudio();
  for (int band = 0; band < 7; ++band) {
    panel.seLfreq.SetValue(400 + 100 * band);
    playback.TogglePlayback();
  }
  ASSERT_EQ(device.WriteCount(), 7u);
  EXPECT_EQ(device.Queued(), 7u);
  for (int band = 0; band < 7; ++band) {
    // Compared with a one-block run, so a pulse that took over the clocks of the one before would
    // differ. The second song stays at its start values throughout.
    EXPECT_EQ(device.Block(band), ExpectedBlocks({kSquare, 400 + 100 * band, 20000, 20000}, kStartSong, 4096, 1)[0])
        << "band " << band << " starts at time 0";
  }
}

// Eight pulses fill the device's queue; a ninth click finds it full. That pulse
// is not played, nor kept for later, nor reported; a click after a pulse has
// ended is queued again.
TEST_F(PlaybackTest, APulseThatFindsTheQueueFullIsNotPlayedAndTheNextClickIsOnceThereIsRoom) {
  panel.DDSpinEdit1.SetValue(4);
  playback.OpenAudio();
  for (int click = 0; click < 9; ++click) playback.TogglePlayback();
  EXPECT_EQ(device.WriteCount(), 8u);
  EXPECT_EQ(device.Queued(), 8u);
  // Entry 0 is the open and entries 1 to 8 are the accepted pulses, so mid(8) shows the eighth
  // write and the refused ninth.
  EXPECT_EQ(device.Log().mid(8), QStringList({"write", "write refused"}));
  EXPECT_TRUE(messages.messages.isEmpty());
  EXPECT_TRUE(messages.errors.isEmpty());
  EXPECT_EQ(Caption(), QStringLiteral("Play"));
  ASSERT_TRUE(device.CompleteOldest());
  playback.TogglePlayback();
  // Refused writes are not counted: the eight accepted before and this one make nine, which puts
  // the new pulse at index 8.
  ASSERT_EQ(device.WriteCount(), 9u);
  EXPECT_EQ(device.Queued(), 8u);
  EXPECT_EQ(device.Block(8), ExpectedBlocks(kStartSong, kStartSong, 4096, 1)[0]) << "a whole pulse from time 0";
  EXPECT_EQ(device.Log().last(), QStringLiteral("write"));
}

TEST_F(PlaybackTest, PlaybackWithoutAnOpenDeviceOpensItFirst) {
  playback.TogglePlayback();
  EXPECT_EQ(device.Log(), QStringList({"open 32768", "write"}));
  EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(PlaybackTest, ContinuousPlaybackKeepsTwoBlocksQueuedAndContinuesThePhase) {
  SetContinuous();
  panel.DDSpinEdit1.SetValue(4);
  playback.btnPlayClick();
  EXPECT_EQ(Caption(), QStringLiteral("Stop"));
  EXPECT_TRUE(playback.ContinuousMode());
  // Block 1, then block 2 on the pending open signal; then a wait for block 1.
  ASSERT_TRUE(device.WaitForWrites(2));
  ExpectNoWriteBeyond(2);
  // One completed block lets the worker write one more and then wait again. Two stay queued, so
  // the next is ready when the playing one ends.
  for (size_t writes = 3; writes <= 6; ++writes) {
    CompleteAndWaitForWrite(writes);
    ExpectNoWriteBeyond(writes);
    EXPECT_EQ(device.Queued(), 2u);
  }
  // The six blocks share one run of the clocks, so a restart of the phase would fail here: a 100
  // Hz period has 441 frames, and a block of 1024 frames ends inside one (1024 = 2 * 441 + 142).
  const std::vector<Block> expected = ExpectedBlocks(kStartSong, kStartSong, 4096, 6);
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(device.Block(k), expected[k]) << "block " << k + 1;
  EXPECT_EQ(panel.Series1.Count(), 0) << "continuous playback never plots";
  // The stream starts from an empty device queue.
  EXPECT_EQ(device.Log().mid(0, 3), QStringList({"open 4096", "reset", "write"}));
}

// A device whose queue is full refuses the worker's block. The worker neither
// retries nor spins: it waits for the next block to end and goes on with the
// block after the refused one, and Stop still ends it.
TEST_F(PlaybackTest, AStreamBlockTheFullQueueRefusesIsSkippedAndTheStreamGoesOn) {
  device.queueLimit = 1;
  SetContinuous();
  panel.DDSpinEdit1.SetValue(4);
  playback.btnPlayClick();
  ASSERT_TRUE(SpinUntil([&] { return device.Log().contains(QStringLiteral("write refused")); }, 30000));
  ExpectNoWriteBeyond(1);
  CompleteAndWaitForWrite(2);
  ExpectNoWriteBeyond(2);
  EXPECT_EQ(device.Log(), QStringList({"open 4096", "reset", "write", "write refused", "write"}));
  // Three blocks are computed although two are played: the clocks move on past the refused block,
  // so the second accepted write equals expected[2].
  const std::vector<Block> expected = ExpectedBlocks(kStartSong, kStartSong, 4096, 3);
  EXPECT_EQ(device.Block(0), expected[0]);
  EXPECT_EQ(device.Block(1), expected[2]) << "the refused block is not written again";
  playback.btnPlayClick();
  EXPECT_EQ(Caption(), QStringLiteral("Play"));
  // No block is completed after the Stop click, so the worker has to end without help from the
  // device.
  playback.WaitForWorker();
  EXPECT_TRUE(playback.WorkerFinished());
  EXPECT_EQ(device.WriteCount(), 2u);
}

TEST_F(PlaybackTest, StopShowsPlayAtOnceAndTheWorkerQueuesNothingMore) {
  SetContinuous();
  playback.btnPlayClick();
  ASSERT_TRUE(device.WaitForWrites(2));
  CompleteAndWaitForWrite(3);
  playback.btnPlayClick();
  EXPECT_EQ(Caption(), QStringLiteral("Play"));
  playback.WaitForWorker();
  EXPECT_TRUE(playback.WorkerFinished());
  EXPECT_EQ(device.WriteCount(), 3u) << "the block filled last is not queued";
  EXPECT_EQ(device.Queued(), 2u) << "the playing block and the one behind it play on";
  EXPECT_EQ(device.Log().last(), QStringLiteral("write")) << "Stop neither resets nor closes";
  // Runs the event loop so that the call posted by the ended worker is carried out; the caption
  // must come through it unchanged.
  Spin(20);
  EXPECT_EQ(Caption(), QStringLiteral("Play"));
}

TEST_F(PlaybackTest, LevelChangedDuringPlaybackIsHeardFromTheNextBlock) {
  SetContinuous();
  panel.DDSpinEdit1.SetValue(4);
  playback.btnPlayClick();
  ASSERT_TRUE(device.WaitForWrites(2));
  panel.se1LLev.SetValue(4000);  // the worker waits with block 2 queued
  CompleteAndWaitForWrite(3);
  CompleteAndWaitForWrite(4);
  // Both runs start at time 0 and keep the same clocks, since a level changes the amplitude and
  // not the phase. Blocks of either run can thus be compared at the same index.
  const std::vector<Block> before = ExpectedBlocks(kStartSong, kStartSong, 4096, 4);
  const std::vector<Block> after = ExpectedBlocks({kSquare, 100, 4000, 20000}, kStartSong, 4096, 4);
  EXPECT_EQ(device.Block(0), before[0]);
  EXPECT_EQ(device.Block(1), before[1]);
  EXPECT_EQ(device.Block(2), after[2]);
  EXPECT_EQ(device.Block(3), after[3]);
}

TEST_F(PlaybackTest, NoModeSelectedPlaysOneBlockAndLeavesStopUntilTheNextClick) {
  panel.ComboBox1.SetText(QStringLiteral("Puls"));  // typed text: no item selected
  ASSERT_EQ(panel.ComboBox1.ItemIndex(), -1);
  playback.btnPlayClick();
  // With no item selected the click takes the continuous path, but the worker ends by itself after
  // one block.
  EXPECT_TRUE(playback.ContinuousMode());
  playback.WaitForWorker();
  Spin(20);
  EXPECT_EQ(device.WriteCount(), 1u);
  EXPECT_EQ(panel.Series1.Count(), 0);
  EXPECT_EQ(Caption(), QStringLiteral("Stop"));
  // The worker has ended but the caption still says Stop, so this click counts as a stop: it
  // brings Play back and writes nothing.
  playback.btnPlayClick();
  EXPECT_EQ(Caption(), QStringLiteral("Play"));
  EXPECT_EQ(device.WriteCount(), 1u);
}

TEST_F(PlaybackTest, WorkerEndingWithPulseSelectedResetsTheCaption) {
  panel.ComboBox1.SetText(QStringLiteral("?"));
  playback.btnPlayClick();
  playback.WaitForWorker();
  panel.ComboBox1.SetItemIndex(0);  // selected before the worker's posted call runs
  // The worker has ended, yet the caption stands until the event loop runs the posted call. That
  // call looks at the mode selected at that moment, which is why choosing the pulse now brings
  // Play back, unlike in the test above.
  EXPECT_EQ(Caption(), QStringLiteral("Stop"));
  EXPECT_TRUE(SpinUntil([&] { return Caption() == QStringLiteral("Play"); }, 2000));
}

TEST_F(PlaybackTest, StopThenPlayWaitsForTheEndingWorkerAndStartsAFreshStream) {
  SetContinuous();
  panel.DDSpinEdit1.SetValue(4);
  playback.btnPlayClick();
  ASSERT_TRUE(device.WaitForWrites(2));
  CompleteAndWaitForWrite(3);
  playback.btnPlayClick();  // Stop
  playback.btnPlayClick();  // Play at once: the first worker may still be ending
  EXPECT_EQ(Caption(), QStringLiteral("Stop"));
  // Writes are counted across both streams: three from the first and two from the second. The
  // second Play has to wait for the old worker, or two workers would write to one device.
  ASSERT_TRUE(device.WaitForWrites(5));
  ExpectNoWriteBeyond(5);
  const QStringList log = device.Log();
  EXPECT_EQ(log.mid(log.size() - 3), QStringList({"reset", "write", "write"}));
  const std::vector<Block> expected = ExpectedBlocks(kStartSong, kStartSong, 4096, 2);
  EXPECT_EQ(device.Block(3), expected[0]) << "the new stream starts at time 0";
  EXPECT_EQ(device.Block(4), expected[1]);
  EXPECT_EQ(device.Queued(), 2u) << "the new stream plays on its own, not behind the old one";
}

TEST_F(PlaybackTest, OpenAudioKeepsTheDeviceOfARunningWorker) {
  SetContinuous();
  playback.btnPlayClick();
  ASSERT_TRUE(device.WaitForWrites(2));
  panel.DDSpinEdit1.SetValue(4);
  playback.OpenAudio();
  // The new multiplier must not take effect yet, because reopening for it would close the device
  // that the worker is still using.
  EXPECT_EQ(playback.BlockBytes(), 32768);
  EXPECT_FALSE(device.Log().contains(QStringLiteral("close")));
  playback.btnPlayClick();  // Stop: opens first, still under the running worker
  EXPECT_FALSE(device.Log().contains(QStringLiteral("close")));
  playback.btnPlayClick();  // Play: now the device is reopened for the new size
  EXPECT_EQ(playback.BlockBytes(), 4096);
  ASSERT_TRUE(device.WaitForWrites(4));
  const QStringList log = device.Log();
  ASSERT_GE(log.size(), 5);
  EXPECT_EQ(log.mid(log.indexOf(QStringLiteral("close"))),
            QStringList({"close", "open 4096", "reset", "write", "write"}));
}

TEST_F(PlaybackTest, ClosingDuringContinuousPlaybackEndsTheWorkerBeforeReleasing) {
  SetContinuous();
  playback.btnPlayClick();
  ASSERT_TRUE(device.WaitForWrites(2));
  playback.FormClose();
  EXPECT_FALSE(playback.HasWorker());
  EXPECT_FALSE(playback.IsOpen());
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(Caption(), QStringLiteral("Play"));
  const QStringList log = device.Log();
  // The reset empties the queue before the close. The worker is gone by then, so the write count
  // below stays at 2.
  EXPECT_EQ(log.mid(log.size() - 2), QStringList({"reset", "close"}));
  EXPECT_EQ(device.WriteCount(), 2u);
  playback.FormClose();  // closed again: nothing is open, nothing is released
  EXPECT_EQ(device.Log(), log);
}

TEST_F(PlaybackTest, ClosingWithoutHavingPlayedTouchesNoDevice) {
  // Nothing was opened, so closing must leave the log empty and not reset or close a device that
  // was not in use.
  playback.FormClose();
  EXPECT_TRUE(device.Log().isEmpty());
}

TEST_F(PlaybackTest, StopMarkWithoutCaptionEndsTheWorkerAfterItsPass) {
  SetContinuous();
  playback.btnPlayClick();
  ASSERT_TRUE(device.WaitForWrites(2));
  playback.btnStopClick();
  // Completes the block that the worker waits for, so that it goes on, finds the mark and ends. A
  // worker that missed the mark would write a third block.
  ASSERT_TRUE(device.CompleteOldest());
  playback.WaitForWorker();
  EXPECT_EQ(device.WriteCount(), 2u);
  EXPECT_EQ(Caption(), QStringLiteral("Stop")) << "only the mark is set";
}

TEST(PlaybackInTheProgram, GeneratorWindowPlaysClosesAndProgramEndStopsTheWorker) {
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  // The device and the messages are made outside the inner block and outlive the program, so they
  // can be examined after its destruction.
  FakeWaveOutDevice device;
  ProgramOptions options;
  options.snapshotDir = dir.path();
  options.persistentVolume = false;
  options.messages = &messages;
  options.waveOut = &device;
  {
    Program program(options);
    program.Button3Click();  // "Sound Generator"
    QTest::mouseClick(program.form2()->btnPlay(), Qt::LeftButton);
    EXPECT_EQ(device.Log(), QStringList({"open 32768", "write"}));
    program.form2()->close();
    EXPECT_EQ(device.Log().mid(2), QStringList({"reset", "close"}));
    EXPECT_FALSE(program.form2()->isVisible());

    program.Button3Click();
    program.session().generatorPanel().ComboBox1.SetItemIndex(1);
    QTest::mouseClick(program.form2()->btnPlay(), Qt::LeftButton);
    EXPECT_EQ(program.form2()->btnPlay()->text(), QStringLiteral("Stop"));
    // One write comes from the pulse and two from the stream; the count runs on through the
    // closing and reopening of the device.
    ASSERT_TRUE(device.WaitForWrites(3));
  }  // the program ends while the worker waits for a block
  EXPECT_EQ(device.WriteCount(), 3u);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_TRUE(messages.errors.isEmpty());
}

TEST(PlaybackLifetime, DestroyingDuringContinuousPlaybackStopsAndWaitsForTheWorker) {
  GeneratorParameters parameters;
  GeneratorPanel panel{parameters};
  FakeWaveOutDevice device;
  testing::RecordingMessages messages;
  {
    // Has a scope of its own so that the destructor runs while the worker waits with two blocks
    // queued and no Stop click has come before.
    Playback playback{panel, device, messages};
    panel.ComboBox1.SetItemIndex(1);
    playback.btnPlayClick();
    ASSERT_TRUE(device.WaitForWrites(2));
  }
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.WriteCount(), 2u);
  // Destruction closes the device directly, without the second reset that FormClose puts before
  // its close.
  EXPECT_EQ(device.Log(), QStringList({"open 32768", "reset", "write", "write", "close"}));
  // The worker posted its end as it stopped; that call goes with the playback.
  // Had it run, it would read the playback that is gone and, in the pulse mode,
  // give the caption back.
  panel.ComboBox1.SetItemIndex(0);
  Spin(20);
  EXPECT_EQ(panel.btnPlay.Caption(), QStringLiteral("Stop"));
  EXPECT_TRUE(messages.errors.isEmpty());
  EXPECT_TRUE(messages.messages.isEmpty());
}

}  // namespace
}  // namespace earsight
