/*
 * Builds a row of four tool buttons whose clicks all go through one method, which runs the chosen
 * MediaPlayer action inside the event guard.
 */
#include "MediaPlayerBar.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace earsight {

MediaPlayerBar::MediaPlayerBar(EventGuard& guard, QWidget* parent) : QWidget(parent), guard_(guard) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  struct Entry {
    const char* name;
    const char* text;
    QStyle::StandardPixmap icon;
    void (MediaPlayer::*action)();
  };
  const Entry entries[] = {
      {"Play", "Play", QStyle::SP_MediaPlay, &MediaPlayer::Play},
      {"Pause", "Pause", QStyle::SP_MediaPause, &MediaPlayer::Pause},
      {"Stop", "Stop", QStyle::SP_MediaStop, &MediaPlayer::Stop},
      {"Back", "Back", QStyle::SP_MediaSkipBackward, &MediaPlayer::Back},
  };
  for (int i = 0; i < 4; ++i) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(entries[i].name));
    button->setText(QLatin1String(entries[i].text));
    button->setToolTip(QLatin1String(entries[i].text));
    button->setIcon(style()->standardIcon(entries[i].icon));
    // Reached by Tab, but a mouse click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    // Copied out of the table because the lambda outlives `entries`, which is gone when the
    // constructor returns.
    const auto action = entries[i].action;
    connect(button, &QToolButton::clicked, this, [this, action] { Act(action); });
    layout->addWidget(button);
    // The table's order fixes the indexes Button() takes: 0 Play, 1 Pause, 2 Stop, 3 Back.
    buttons_[i] = button;
  }
}

void MediaPlayerBar::Act(void (MediaPlayer::*action)()) {
  guard_.Run([this, action] {
    // The buttons act on the tram sound once a cue has opened it.
    if (player_ != nullptr && player_->IsOpen()) (player_->*action)();
  });
}

}  // namespace earsight
