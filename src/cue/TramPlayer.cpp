#include "TramPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <thread>

#include "core/Errors.h"

namespace earsight {

TramPlayer::TramPlayer(const WaveVolume& volume, PcmOutput& output, QStringList dataFolders)
    : volume_(volume), output_(output), dataFolders_(std::move(dataFolders)) {}

TramPlayer::~TramPlayer() {
  output_.Stop();
  Close();
}

QStringList TramPlayer::DefaultDataFolders() {
  QStringList folders;
  folders << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/earsight"));
#ifdef EARSIGHT_DATA_DIR
  folders << QStringLiteral(EARSIGHT_DATA_DIR);
#endif
#ifdef EARSIGHT_SOURCE_ASSETS
  folders << QStringLiteral(EARSIGHT_SOURCE_ASSETS);  // a build that was never installed
#endif
  return folders;
}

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
  if (!output_.Running() && !output_.Start(*this)) {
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

void TramPlayer::Render(int16_t* frames, int count) {
  rendering_ = true;
  const DecodedSound* sound = playingSound_.load();
  int done = 0;
  if (sound != nullptr && playing_.load()) {
    const uint32_t word = volume_.Word();
    const int32_t left = static_cast<int32_t>(word & 0xFFFFu), right = static_cast<int32_t>(word >> 16);
    int64_t at = position_.load();
    const int64_t available = std::max<int64_t>(0, sound->Frames() - at);
    done = static_cast<int>(std::min<int64_t>(count, available));
    const int16_t* from = sound->samples.data() + 2 * at;
    for (int i = 0; i < done; ++i) {
      frames[2 * i] = static_cast<int16_t>(from[2 * i] * left / 65535);
      frames[2 * i + 1] = static_cast<int16_t>(from[2 * i + 1] * right / 65535);
    }
    at += done;
    position_ = at;
    if (at >= sound->Frames()) playing_ = false;  // played to its end
  }
  std::fill(frames + 2 * done, frames + 2 * count, int16_t{0});
  rendering_ = false;
}

}  // namespace earsight
