#include "TramPlayer.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/Errors.h"
#include "platform/ProgramFolders.h"

namespace earsight {

TramPlayer::TramPlayer(AudioEngine& engine, QStringList dataFolders)
    : engine_(engine), dataFolders_(std::move(dataFolders)) {
  engine_.AddVoice(*this);
}

TramPlayer::~TramPlayer() {
  engine_.RemoveVoice(*this);
  Close();
}

TramPlayer::Sound::Sound(DecodedSound sound) : decoded(std::move(sound)) {
  const int64_t frames = decoded.Frames();
  const int64_t joinFrames = std::min(kLoopJoinFrames, frames / 2);
  loopFrames = frames - joinFrames;
  join.resize(static_cast<size_t>(2 * joinFrames));
  const int16_t* head = decoded.samples.data();
  const int16_t* tail = head + 2 * loopFrames;
  for (int64_t i = 0; i < joinFrames; ++i) {
    // Linear weights that sum to one: the join never leaves the range of the
    // two moments it blends, so it can neither clip nor change faster from one
    // frame to the next than the sound itself does, and at its two ends it
    // meets the sound's end and its start without a step.
    const double in = (static_cast<double>(i) + 0.5) / static_cast<double>(joinFrames);
    for (int c = 0; c < 2; ++c) {
      const double mixed = in * head[2 * i + c] + (1 - in) * tail[2 * i + c];
      join[static_cast<size_t>(2 * i + c)] = static_cast<int16_t>(std::lround(mixed));
    }
  }
}

QStringList TramPlayer::DefaultDataFolders() { return {BundledDataFolder()}; }

void TramPlayer::Close() {
  playing_ = false;
  playingSound_ = nullptr;
  // The audio thread may be inside Render with the old sound: wait it out.
  while (rendering_.load()) std::this_thread::yield();
  sound_.reset();
  openPath_.clear();
  position_ = 0;
  wrapped_ = false;
  looping_ = false;
}

void TramPlayer::Open() {
  Close();
  QStringList searched;
  const QString path = FindSoundFile(fileName_, dataFolders_, &searched);
  if (path.isEmpty()) {
    throw AppError(QStringLiteral("Cannot open the sound \"%1\": it is in none of these folders: %2")
                       .arg(fileName_, searched.join(QStringLiteral(", "))));
  }
  auto sound = std::make_unique<const Sound>(DecodeSoundFile(path));
  if (!engine_.EnsureRunning()) {
    throw AppError(QStringLiteral("Cannot play the sound \"%1\": no sound output device").arg(path));
  }
  sound_ = std::move(sound);
  openPath_ = path;
  position_ = 0;
  playingSound_ = sound_.get();
}

void TramPlayer::RequireOpen(const char* action) const {
  if (!IsOpen()) throw AppError(QStringLiteral("Cannot %1: no sound file is open").arg(QLatin1String(action)));
}

void TramPlayer::Play() {
  RequireOpen("play");
  if (position_.load() >= sound_->decoded.Frames()) {  // at the end: rewind first
    position_ = 0;
    wrapped_ = false;
  }
  playing_ = true;
}

void TramPlayer::Pause() {
  RequireOpen("pause");
  playing_ = false;
}

void TramPlayer::Stop() {
  RequireOpen("stop");
  playing_ = false;
}

void TramPlayer::Back() {
  RequireOpen("go back");
  position_ = 0;
  wrapped_ = false;
}

void TramPlayer::MixInto(int32_t* mix, int frames, int64_t) {
  rendering_ = true;
  const Sound* sound = playingSound_.load();
  if (sound != nullptr && playing_.load()) {
    int64_t at = position_.load();
    bool wrapped = wrapped_.load();
    const bool looping = looping_.load() && sound->loopFrames > 0;
    const int64_t joinFrames = static_cast<int64_t>(sound->join.size() / 2);
    int done = 0;
    while (done < frames) {
      if (looping && at >= sound->loopFrames) {  // round again, through the join
        at = 0;
        wrapped = true;
      }
      const bool inJoin = wrapped && at < joinFrames;
      const int64_t until = inJoin ? joinFrames : (looping ? sound->loopFrames : sound->decoded.Frames());
      const int n = static_cast<int>(std::clamp<int64_t>(until - at, 0, frames - done));
      if (n == 0) break;  // played to its end
      const int16_t* from = (inJoin ? sound->join.data() : sound->decoded.samples.data()) + 2 * at;
      int32_t* to = mix + 2 * done;
      for (int j = 0; j < 2 * n; ++j) to[j] += from[j];
      at += n;
      done += n;
    }
    position_ = at;
    wrapped_ = wrapped;
    if (done < frames) playing_ = false;  // played to its end
  }
  rendering_ = false;
}

}  // namespace earsight
