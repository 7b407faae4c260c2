#include "HeadphoneCheck.h"

#include <algorithm>

#include "keys/ScreenOffKeys.h"
#include "platform/AudioFormat.h"
#include "speech/CueWords.h"

namespace earsight {

namespace {

constexpr int kBands = 7;
// Each song of a check pulse, in both ears: half the loudest a sweep gives.
constexpr double kPulseLevel = 8000;

// "space: start or stop the repeating run. o: single acquisition. ..." for the
// keys a newcomer needs first, as the key table has them.
QString MainKeysWords() {
  const KeyAction main[] = {KeyAction::StartStop, KeyAction::Once,    KeyAction::NextMode,
                            KeyAction::VolumeUp,  KeyAction::Explain, KeyAction::HeadphoneCheck,
                            KeyAction::Quit};
  QStringList parts;
  for (const ScreenOffKey& key : ScreenOffKeys()) {
    if (std::find(std::begin(main), std::end(main), key.action) == std::end(main)) continue;
    parts << QStringLiteral("%1: %2").arg(QString::fromLatin1(key.keys).section(QLatin1Char(','), 0, 0),
                                          QLatin1String(key.what));
  }
  return QStringLiteral("Keys. ") + parts.join(QStringLiteral(". ")) + QLatin1Char('.');
}

}  // namespace

std::vector<CheckStep> IntroductionSteps() {
  std::vector<CheckStep> steps = {
      {QStringLiteral("earsight turns what the camera sees into sound. In the tram modes a tram sound moves "
                      "between your ears towards the brighter side; in the bird mode seven pulses, from the top "
                      "of the picture to the bottom, each sound where that band's strongest edge is.")},
      {MainKeysWords()},
      {QStringLiteral("Now the headphone check.")},
      {QStringLiteral("tram sound, left"), CheckStep::Sound::TramLeft},
      {QStringLiteral("tram sound, right"), CheckStep::Sound::TramRight},
  };
  for (int band = 1; band <= kBands; ++band)
    steps.push_back({BandPlaceWords(band, kBands), CheckStep::Sound::BirdPulse, band});
  return steps;
}

std::vector<CheckStep> FirstStartSteps() {
  return {
      {QStringLiteral("earsight. Left."), CheckStep::Sound::TramLeft, 0, kSampleRate},
      {QStringLiteral("Right."), CheckStep::Sound::TramRight, 0, kSampleRate},
      {QStringLiteral("Press h for the introduction.")},
  };
}

HeadphoneCheck::HeadphoneCheck(Session& session, Announcer& announcer, std::function<void()> finished)
    : session_(session),
      announcer_(announcer),
      finished_(std::move(finished)),
      cues_(session.sound().generatorPanel(), session.sound().tram(), [&session] { session.sound().OpenAudio(); }) {
  // Polls what the output and the voice report, as the session watches its pulses.
  watch_.setInterval(10);
  QObject::connect(&watch_, &QTimer::timeout, [this] { Advance(); });
  // A run started meanwhile (as a screen-off start does right after the
  // check begins) is held until the check ends; stopped once its handler is done.
  QObject::connect(&session, &Session::stateChanged, &watch_, [this](const SessionState& state) {
    if (!Running() || state.run != RunState::Repeating) return;
    resumeRun_ = true;
    QTimer::singleShot(0, &watch_, [this] {
      if (Running() && session_.State().run == RunState::Repeating) session_.Guarded([this] { session_.Button1Click(); });
    });
  });
}

void HeadphoneCheck::Start(CheckLength length) {
  if (Running()) return;
  steps_ = length == CheckLength::FirstStart ? FirstStartSteps() : IntroductionSteps();
  // Nothing else sounds meanwhile.
  resumeRun_ = session_.State().run == RunState::Repeating;
  if (resumeRun_) session_.Guarded([this] { session_.Button1Click(); });
  if (session_.State().once == OnceState::Playing) session_.Guarded([this] { session_.Button2Click(); });
  if (session_.sound().GeneratorState() == PlayState::Continuous)
    session_.Guarded([this] { session_.generatorPanel().btnPlayClick(); });
  userVolume_ = session_.sound().volume().Word();
  next_ = 0;
  soundPending_ = false;
  unheard_ = false;
  // Begun from the watch, not here: a key that starts it has its own words
  // said first, apart from the check's.
  watch_.start();
}

void HeadphoneCheck::Advance() {
  if (!session_.sound().Failure().isEmpty()) unheard_ = true;
  while (Running()) {
    if (announcer_.Speaking()) return;
    if (soundPending_) {
      soundPending_ = false;
      StartSound(steps_[next_ - 1]);
    }
    if (SoundPlaying()) return;
    EndSound();
    if (next_ == static_cast<int>(steps_.size())) return Finish();
    const CheckStep& step = steps_[next_++];
    announcer_.Say(step.words);
    soundPending_ = step.sound != CheckStep::Sound::None;
    // Last words with no sound after them: the run need not wait for them
    // (its pulses wait for the voice anyway), and its first cue comes sooner.
    if (!soundPending_ && next_ == static_cast<int>(steps_.size())) return Finish();
  }
}

bool HeadphoneCheck::SoundPlaying() const {
  switch (playing_) {
    case CheckStep::Sound::None:
      return false;
    case CheckStep::Sound::TramLeft:
    case CheckStep::Sound::TramRight:
      return session_.sound().tram().IsPlaying() && session_.sound().tram().Position() < steps_[next_ - 1].tramFrames;
    case CheckStep::Sound::BirdPulse:
      return !session_.sound().GeneratorIdle();
  }
  return false;
}

void HeadphoneCheck::StartSound(const CheckStep& step) {
  playing_ = step.sound;
  if (step.sound == CheckStep::Sound::BirdPulse) {
    session_.Guarded([this, band = step.band] {
      GeneratorPanel& generator = session_.generatorPanel();
      cues_.PrepareCue(ModeIndex(AnalysisMode::Birds), CueLength::Once);
      for (SpinFieldModel* level : {&generator.se1LLev, &generator.se1RLev, &generator.se2LLev, &generator.se2RLev})
        level->SetValue(kPulseLevel);
      // The pitches of the band's pulse in a sweep.
      generator.seLfreq.SetValue(80.0 * band);
      generator.seRfreq.SetValue(130.0 * band);
      session_.sound().TogglePlayback();
    });
    return;
  }
  // The tram sound at the user's loudness, in one ear only.
  const uint32_t level = std::max(userVolume_ & 0xFFFFu, userVolume_ >> 16);
  session_.sound().volume().SetWord(step.sound == CheckStep::Sound::TramLeft ? level : level << 16);
  session_.Guarded([this] { cues_.PrepareCue(ModeIndex(AnalysisMode::BrightnessHalves), CueLength::Once); });
}

void HeadphoneCheck::EndSound() {
  if (playing_ == CheckStep::Sound::TramLeft || playing_ == CheckStep::Sound::TramRight) {
    session_.Guarded([this] { cues_.StopTramSound(); });
    session_.sound().volume().SetWord(userVolume_);
  }
  playing_ = CheckStep::Sound::None;
}

void HeadphoneCheck::Skip() {
  if (!Running()) return;
  announcer_.Silence();
  if (playing_ == CheckStep::Sound::BirdPulse) session_.sound().DropWaitingPulses();
  EndSound();
  soundPending_ = false;
  // Not heard through, but the user chose to go on: the next start does not
  // hold them again, and the key gives it whenever they want it.
  Finish();
}

void HeadphoneCheck::Finish() {
  next_ = -1;
  watch_.stop();
  if (resumeRun_) session_.Guarded([this] { session_.Button1Click(); });
  if (finished_ && !unheard_) finished_();
}

}  // namespace earsight
