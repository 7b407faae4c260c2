/*
 * Turns session states into button captions and a list index into a mode; an index outside 0 to 3,
 * such as -1 or 4, gives None.
 */
#include "SessionState.h"

namespace earsight {

AnalysisMode ModeFromIndex(int index) {
  if (index < ModeIndex(AnalysisMode::BrightnessHalves) || index > ModeIndex(AnalysisMode::Birds))
    return AnalysisMode::None;
  return static_cast<AnalysisMode>(index);
}

QString Button1Caption(RunState run) {
  return run == RunState::Repeating ? QStringLiteral("Stop") : QStringLiteral("Start");
}

QString Button2Caption(OnceState once) {
  return once == OnceState::Playing ? QStringLiteral("Stop") : QStringLiteral("Once");
}

}  // namespace earsight
