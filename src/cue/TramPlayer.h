#pragma once

#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

#include "DecodedSound.h"
#include "audio/AudioEngine.h"
#include "audio/Voice.h"
#include "platform/MediaPlayer.h"

namespace earsight {

// The tram sound's media player: decodes its file once per open and plays it as
// a voice of the audio engine, which scales it by the stereo volume word as it
// is at that moment, so a new balance is heard at once. Looping, it goes round
// through a crossfade of the sound's last moments into its first, so a sound
// of any length loops without a click.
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
  void SetLooping(bool looping) override { looping_ = looping; }
  bool IsLooping() const { return looping_.load(); }
  void Pause() override;
  void Stop() override;
  void Back() override;

  bool IsPlaying() const { return playing_.load(); }
  int64_t Position() const { return position_.load(); }
  int64_t Frames() const { return sound_ ? sound_->decoded.Frames() : 0; }
  const QString& OpenPath() const { return openPath_; }

  // Audio thread.
  void MixInto(int32_t* mix, int frames, int64_t at) override;

  // The folders searched after the working folder, in order, for the program.
  static QStringList DefaultDataFolders();

  // How long the join of a loop crossfades: long enough to hide the seam of
  // a noisy recording, short enough that a sound of a second still loops.
  static constexpr int64_t kLoopJoinFrames = 2205;  // 50 ms

 private:
  // The decoded sound and, for looping, the frames that replace its start on
  // every round after the first: its start faded in over its end faded out.
  // A round after the first plays frames [0, loopFrames) with that join in front.
  struct Sound {
    DecodedSound decoded;
    std::vector<int16_t> join;
    int64_t loopFrames = 0;
    explicit Sound(DecodedSound sound);
  };

  void Close();
  void RequireOpen(const char* action) const;

  AudioEngine& engine_;
  QStringList dataFolders_;
  QString fileName_;
  QString openPath_;
  std::unique_ptr<const Sound> sound_;
  // Shared with the audio thread: what it may play, and where it is.
  std::atomic<const Sound*> playingSound_{nullptr};
  std::atomic<bool> playing_{false};
  std::atomic<bool> looping_{false};
  std::atomic<int64_t> position_{0};
  // The position is in a round after the first: its start is the join.
  std::atomic<bool> wrapped_{false};
  std::atomic<bool> rendering_{false};
};

}  // namespace earsight
