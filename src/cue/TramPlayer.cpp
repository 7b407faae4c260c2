#include "TramPlayer.h"

#include <algorithm>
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

QStringList TramPlayer::DefaultDataFolders() { return {BundledDataFolder()}; }

void TramPlayer::Close() {
  playing_ = false;
  playingSound_ = nullptr;
  // The audio thread may be inside Render with the old sound: wait it out.
  while (rendering_.load()) std::this_thread::yield();
  sound_.reset();
  openPath_.clear();
  position_ = 0;
}

void TramPlayer::Open() {
  Close();
  QStringList searched;
  const QString path = FindSoundFile(fileName_, dataFolders_, &searched);
  if (path.isEmpty()) {
    throw AppError(QStringLiteral("Cannot open the sound \"%1\": it is in none of these folders: %2")
                       .arg(fileName_, searched.join(QStringLiteral(", "))));
  }
  auto sound = std::make_unique<const DecodedSound>(DecodeSoundFile(path));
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
  if (position_.load() >= sound_->Frames()) position_ = 0;  // at the end: rewind first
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
}

void TramPlayer::MixInto(int32_t* mix, int frames, int64_t) {
  rendering_ = true;
  const DecodedSound* sound = playingSound_.load();
  if (sound != nullptr && playing_.load()) {
    int64_t at = position_.load();
    const int done = static_cast<int>(std::clamp<int64_t>(sound->Frames() - at, 0, frames));
    const int16_t* from = sound->samples.data() + 2 * at;
    for (int j = 0; j < 2 * done; ++j) mix[j] += from[j];
    at += done;
    position_ = at;
    if (at >= sound->Frames()) playing_ = false;  // played to its end
  }
  rendering_ = false;
}

}  // namespace earsight
