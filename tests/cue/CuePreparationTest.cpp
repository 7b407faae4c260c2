/*
 * Checks which steps cue preparation takes for each mode, and in what order, by writing them all
 * to one call log. The fixture wraps the panel's change handlers, the player logs its calls in
 * place of playing, and the audio-opening callback logs too, so a single list comparison covers
 * order as well as content. Parameters and panel text are then read to see what the presets left
 * behind.
 */
#include <gtest/gtest.h>

#include "cue/CuePreparation.h"
#include "generator/GeneratorPanel.h"
#include "core/Errors.h"
#include "support/Fakes.h"

namespace earsight {
namespace {

class LoggingPlayer : public MediaPlayer {
 public:
  explicit LoggingPlayer(testing::CallLog& log) : log_(log) {}
  bool failOpen = false;
  void SetFileName(const QString& name) override {
    log_.Add(QStringLiteral("FileName ") + name);
    name_ = name;
  }
  QString FileName() const override { return name_; }
  void Open() override {
    log_.Add(QStringLiteral("Open"));
    // Cleared before the possible throw, so a failed reopen also leaves the player reporting
    // nothing open.
    open_ = false;
    if (failOpen) throw AppError(QStringLiteral("Cannot open the sound \"Tramvai.mp3\""));
    open_ = true;
  }
  bool IsOpen() const override { return open_; }
  void Play() override { log_.Add(QStringLiteral("Play")); }
  void SetLooping(bool looping) override { log_.Add(looping ? QStringLiteral("Loop") : QStringLiteral("Once")); }
  void Pause() override { log_.Add(QStringLiteral("Pause")); }
  void Stop() override { log_.Add(QStringLiteral("Stop")); }
  void Back() override { log_.Add(QStringLiteral("Back")); }

 private:
  testing::CallLog& log_;
  QString name_;
  bool open_ = false;
};

class Cue : public ::testing::Test {
 protected:
  Cue() {
    // Log the handlers that the presets raise, after the panel's own.
    for (auto [field, name] : {std::pair{&panel.seLfreq, "seLfreqChange"}, std::pair{&panel.seRfreq, "seRfreqChange"}}) {
      // The handler is copied because the next assignment overwrites it; the wrapper calls the
      // copy, which still updates the parameters.
      auto handler = field->OnChange;
      field->OnChange = [this, handler, name = QLatin1String(name)] {
        handler();
        log.Add(name);
      };
    }
    for (auto [group, name] : {std::pair{&panel.rgL, "cbLtypChange"}, std::pair{&panel.rgR, "cbRTypChange"}}) {
      auto handler = group->OnClick;
      group->OnClick = [this, handler, name = QLatin1String(name)] {
        handler();
        log.Add(name);
      };
    }
  }

  // Declared first because the player keeps a reference to it and the callbacks write to it.
  testing::CallLog log;
  GeneratorParameters parameters;
  GeneratorPanel panel{parameters};
  LoggingPlayer player{log};
  // The buffer text is read when the callback runs, so "1024x4" in the log shows that the preset
  // was set before the audio opened.
  CuePreparation cue{panel, player, [this] { log.Add(QStringLiteral("OpenAudio 1024x") + panel.DDSpinEdit1.Text().trimmed()); }};
};

TEST_F(Cue, BirdModeFromStartUpSettingsRaisesOnlyTheFirstFrequencyHandler) {
  cue.PrepareCue(3, CueLength::Once);
  EXPECT_EQ(log.calls, (QStringList{"seLfreqChange", "OpenAudio 1024x4"}));
  EXPECT_EQ(panel.DDSpinEdit1.Text(), QStringLiteral(" 4"));
  EXPECT_EQ(parameters.Song1Freq, 400);
  EXPECT_EQ(parameters.Song2Freq, 0);  // unchanged field: its handler never ran
}

TEST_F(Cue, BirdModePresetsRaiseEachChangedFieldInOrder) {
  panel.seLfreq.SetValue(80);
  panel.seRfreq.SetValue(130);
  panel.rgL.SetItemIndex(1);
  panel.rgR.SetItemIndex(0);
  // The four settings above differ from the presets and raise handlers themselves; their entries
  // must go before the run under test.
  log.calls.clear();
  cue.PrepareCue(3, CueLength::Once);
  EXPECT_EQ(log.calls, (QStringList{"seLfreqChange", "seRfreqChange", "cbLtypChange", "cbRTypChange", "OpenAudio 1024x4"}));
  EXPECT_EQ(parameters.Song1Shape, 2);
  EXPECT_EQ(parameters.Song2Shape, 2);
  EXPECT_EQ(parameters.Song2Freq, 100);
}

TEST_F(Cue, TramModesOpenAndPlayTheTramSoundOnceOrForTheRunAndLeaveTheGenerator) {
  for (CueLength length : {CueLength::Once, CueLength::WholeRun}) {
    const QString looping = length == CueLength::Once ? QStringLiteral("Once") : QStringLiteral("Loop");
    // Mode -1 takes the tram path too. From the second pass on the player is already open, yet no
    // Stop is expected before the new file name.
    for (int mode : {0, 1, 2, -1}) {
      log.calls.clear();
      cue.PrepareCue(mode, length);
      EXPECT_EQ(log.calls, (QStringList{"FileName Tramvai.mp3", "Open", looping, "Play"})) << mode;
      EXPECT_EQ(panel.DDSpinEdit1.Text(), QStringLiteral("32")) << mode;
    }
  }
}

TEST_F(Cue, ATramSoundThatCannotOpenEndsBeforePlaying) {
  player.failOpen = true;
  EXPECT_THROW(cue.PrepareCue(0, CueLength::WholeRun), AppError);
  EXPECT_EQ(log.calls, (QStringList{"FileName Tramvai.mp3", "Open"}));
  EXPECT_FALSE(player.IsOpen());
  cue.StopTramSound();  // nothing open: nothing to stop, no error
  // Still the two entries from the failed attempt.
  EXPECT_EQ(log.calls.size(), 2);
}

}  // namespace
}  // namespace earsight
