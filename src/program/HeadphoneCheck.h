#pragma once

#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

#include "cue/CuePreparation.h"
#include "session/Session.h"
#include "speech/Announcer.h"

namespace earsight {

// One step of the introduction: words, then the sound they name, if any.
struct CheckStep {
  enum class Sound { None, TramLeft, TramRight, BirdPulse };
  QString words;
  Sound sound = Sound::None;
  int band = 0;  // of a bird pulse, 1 (top) .. 7 (bottom)
  int64_t tramFrames = 66150;  // how long a tram sound plays: 1.5 s
};

// What the program does and its main keys, then the headphone check: the tram
// sound on the left, then on the right, then the seven bird bands from the top
// to the bottom, each named before it sounds.
std::vector<CheckStep> IntroductionSteps();
// A first start's check, short enough that the first cue comes within ten
// seconds (the run's first tick comes two seconds after its start): a second
// of the tram sound on each side, and the way to the rest.
std::vector<CheckStep> FirstStartSteps();

enum class CheckLength { FirstStart, Whole };

// Plays the steps in turn on the session's output, each sound only once its
// words have been said and each text only once the sound before it has ended,
// so that speech is never over a sound. A repeating run or a playing tram
// sound is stopped first, a run started during the check is held, and the run
// goes on after the check. A key skips what is left of it.
class HeadphoneCheck {
 public:
  // finished: the last step has played to a working output (a check that
  // played while the sound output was down was not heard, and is not done).
  HeadphoneCheck(Session& session, Announcer& announcer, std::function<void()> finished);
  void Start(CheckLength length = CheckLength::Whole);
  bool Running() const { return next_ >= 0; }
  // Ends the check where it stands: its words and sound cut, the run going
  // on. Skipped, it counts as given.
  void Skip();

 private:
  void Advance();
  bool SoundPlaying() const;
  void StartSound(const CheckStep& step);
  void EndSound();
  void Finish();

  Session& session_;
  Announcer& announcer_;
  std::function<void()> finished_;
  CuePreparation cues_;  // the tram sound and the pulses' generator settings, as the cues make them
  std::vector<CheckStep> steps_;
  int next_ = -1;  // the step to begin next; -1 when not running
  CheckStep::Sound playing_ = CheckStep::Sound::None;
  bool soundPending_ = false;  // the current step's words said, its sound not yet started
  uint32_t userVolume_ = 0;
  bool resumeRun_ = false;
  bool unheard_ = false;  // the sound output failed at some time during the check
  QTimer watch_;
};

}  // namespace earsight
