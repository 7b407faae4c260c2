#pragma once

#include <functional>

#include "GeneratorParameters.h"
#include "platform/ControlModels.h"
#include "platform/PlotSeries.h"
#include "platform/SpinFieldModel.h"

namespace earsight {

// The generator window's controls and their handlers, independent of the widgets:
// the bird mode sets these fields whether or not the window has been shown, and
// the handlers keep the generator parameters current.
class GeneratorPanel {
 public:
  explicit GeneratorPanel(GeneratorParameters& parameters);
  GeneratorPanel(const GeneratorPanel&) = delete;
  GeneratorPanel& operator=(const GeneratorPanel&) = delete;

  CaptionModel btnPlay{QStringLiteral("Play")};
  SpinFieldModel seLfreq;
  SpinFieldModel se1LLev;
  SpinFieldModel seRfreq;
  SpinFieldModel se2LLev;
  RadioGroupModel rgL;
  RadioGroupModel rgR;
  SpinFieldModel se1RLev;
  SpinFieldModel se2RLev;
  ComboModel ComboBox1;
  SpinFieldModel DDSpinEdit1;  // block-size multiplier
  PlotSeries Series1;
  PlotSeries Series2;

  // Parameter handlers.
  void cbLtypChange();
  void cbRTypChange();
  void seLfreqChange();
  void seRfreqChange();
  void se1LLevChange();
  void se2LLevChange();
  void se1RLevChange();
  void se2RLevChange();

  // Play/Stop button and window close; playback hooks them up.
  std::function<void()> OnPlayClick;
  std::function<void()> OnClose;
  void btnPlayClick() { if (OnPlayClick) OnPlayClick(); }
  void FormClose() { if (OnClose) OnClose(); }

  GeneratorParameters& parameters() { return parameters_; }

 private:
  GeneratorParameters& parameters_;
};

// A spin field's value as a 32-bit parameter (typed text may exceed the range).
int32_t ParameterValue(const SpinFieldModel& field);

}  // namespace earsight
