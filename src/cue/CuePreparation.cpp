#include "CuePreparation.h"

#include "generator/GeneratorPanel.h"

namespace earsight {

CuePreparation::CuePreparation(GeneratorPanel& generator, MediaPlayer& mediaPlayer1, std::function<void()> openAudio)
    : generator_(generator), mediaPlayer1_(mediaPlayer1), openAudio_(std::move(openAudio)) {}

void CuePreparation::PrepareCue(int analysisMode, CueLength length) {
  if (analysisMode == 3) {
    generator_.DDSpinEdit1.SetValue(4);
    generator_.seLfreq.SetValue(400);
    generator_.seRfreq.SetValue(100);
    generator_.rgL.SetItemIndex(2);
    generator_.rgR.SetItemIndex(2);
    openAudio_();
    return;
  }
  mediaPlayer1_.SetFileName(QLatin1String(kTramSound));
  mediaPlayer1_.Open();
  mediaPlayer1_.SetLooping(length == CueLength::WholeRun);
  mediaPlayer1_.Play();
}

void CuePreparation::StopTramSound() {
  // Stopping a player that holds no file would fail; the stop then has nothing to do.
  if (mediaPlayer1_.IsOpen()) mediaPlayer1_.Stop();
}

}  // namespace earsight
