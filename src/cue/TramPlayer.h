#pragma once

#include <QStringList>
#include <atomic>
#include <memory>

#include "DecodedSound.h"
#include "audio/AudioEngine.h"
#include "audio/Voice.h"
#include "platform/MediaPlayer.h"

namespace earsight {

// The tram sound's media player: decodes its file once per open and plays it as
// a voice of the audio engine, which scales it by the stereo volume word as it
// is at that moment, so a new balance is heard at once.
class TramPlayer : public MediaPlayer, public Voice {
 public:
  // dataFolders: where the file is looked for after the working folder.
  TramPlayer(AudioEngine& engine, QStringList dataFolders);
  ~TramPlayer() override;

  void SetFileName(const QString& name) override { fileName_ = name; }
  QString FileName() const override { return fileName_; }
  void Open() override;
  bool IsOpen() const override { return sound_ != nullptr; }
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Back() override;

  bool IsPlaying() const { return playing_.load(); }
  int64_t Position() const { return position_.load(); }
  int64_t Frames() const { return sound_ ? sound_->Frames() : 0; }
  const QString& OpenPath() const { return openPath_; }

  // Audio thread.
  void MixInto(int32_t* mix, int frames, int64_t at) override;

  // The folders searched after the working folder, in order, for the program.
  static QStringList DefaultDataFolders();

 private:
  void Close();
  void RequireOpen(const char* action) const;

  AudioEngine& engine_;
  QStringList dataFolders_;
  QString fileName_;
  QString openPath_;
  std::unique_ptr<const DecodedSound> sound_;
  // Shared with the audio thread: what it may play, and where it is.
  std::atomic<const DecodedSound*> playingSound_{nullptr};
  std::atomic<bool> playing_{false};
  std::atomic<int64_t> position_{0};
  std::atomic<bool> rendering_{false};
};

}  // namespace earsight
