#pragma once

#include <QWidget>

#include "platform/EventGuard.h"
#include "platform/MediaPlayer.h"

class QToolButton;

namespace earsight {

// The media-player control: Play, Pause, Stop and Back buttons acting on a player.
class MediaPlayerBar : public QWidget {
  Q_OBJECT
 public:
  MediaPlayerBar(EventGuard& guard, QWidget* parent);
  void SetPlayer(MediaPlayer* player) { player_ = player; }
  QToolButton* Button(int index) const { return buttons_[index]; }

 private:
  void Act(void (MediaPlayer::*action)());

  EventGuard& guard_;
  MediaPlayer* player_ = nullptr;
  QToolButton* buttons_[4] = {};
};

}  // namespace earsight
