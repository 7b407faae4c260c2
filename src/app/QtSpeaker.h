#pragma once

#include <QStringList>
#include <memory>

#include "Speaker.h"

class QTextToSpeech;

namespace earsight {

// Speech through Qt TextToSpeech (offline with the Flite engine). Texts are
// queued, so one never cuts another short. Without an engine or a voice it has
// no voice and stays silent.
class QtSpeaker : public Speaker {
 public:
  QtSpeaker();
  ~QtSpeaker() override;

  void Say(const QString& text) override;
  void Pause() override;
  void Resume() override;
  void SetRate(double rate) override;
  void SetVolume(double volume) override;
  bool HasVoice() const override;
  bool Busy() const override;

 private:
  void Next();

  std::unique_ptr<QTextToSpeech> engine_;
  QStringList queue_;
  bool paused_ = false;
};

}  // namespace earsight
