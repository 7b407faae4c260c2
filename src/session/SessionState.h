#pragma once

#include <QString>

namespace earsight {

// Start/Stop: a repeating run holds the capture window and the timer.
enum class RunState { Idle, Repeating };

// Once/Stop: Playing while the tram sound of a single acquisition plays on.
enum class OnceState { Ready, Playing };

// The mode list's items by index; None while no item is selected (typed text).
enum class AnalysisMode { None = -1, BrightnessHalves = 0, ContrastHalves = 1, GradientMaximum = 2, Birds = 3 };

// The index the analysis and the mode list use: -1, or 0..3.
constexpr int ModeIndex(AnalysisMode mode) { return static_cast<int>(mode); }
// An index out of 0..3 selects no mode.
AnalysisMode ModeFromIndex(int index);

// What the buttons and the mode list show, held here and never read back from them.
struct SessionState {
  RunState run = RunState::Idle;
  OnceState once = OnceState::Ready;
  AnalysisMode mode = AnalysisMode::Birds;  // the mode list starts on the birds

  bool operator==(const SessionState&) const = default;
};

QString Button1Caption(RunState run);
QString Button2Caption(OnceState once);

}  // namespace earsight
