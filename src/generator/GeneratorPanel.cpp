/*
 * Keeps the shared generator parameters in step with the panel's fields: a change in a bound field
 * runs its handler, which stores that field's current value in one atomic. The mode selector and
 * the block-size field have no handler here; playback reads them directly.
 */
#include "GeneratorPanel.h"

#include <limits>

namespace earsight {

namespace {

SpinFieldModel::Settings Frequency() { return {1, 20000, 10, 100, true, 0}; }
SpinFieldModel::Settings Level() { return {0, 32767, 200, 20000, true, 0}; }
// The index in this list is the number stored as the shape, so reordering the entries changes what
// a selection means to the synthesis.
const QStringList kShapes = {QStringLiteral("тишина"), QStringLiteral("синус"), QStringLiteral("меандр")};

}  // namespace

int32_t ParameterValue(const SpinFieldModel& field) {
  const double value = field.Value();
  // Limits come before the cast, since converting an out-of-range double is undefined: 1e10 gives
  // 2147483647, while 2.9 is cut to 2.
  if (value <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

GeneratorPanel::GeneratorPanel(GeneratorParameters& parameters)
    : seLfreq(Frequency()),
      se1LLev(Level()),
      seRfreq(Frequency()),
      se2LLev(Level()),
      rgL(kShapes, 2),
      rgR(kShapes, 2),
      se1RLev(Level()),
      se2RLev(Level()),
      ComboBox1({QStringLiteral("Pulse"), QStringLiteral("Continuous")}, 0),
      DDSpinEdit1({1, 1024, 2, 32, false, 2}),
      parameters_(parameters) {
  // Bound after the initial values are in place: building the window runs no handler.
  rgL.OnClick = [this] { cbLtypChange(); };
  // The handlers capture this, so the panel must stay at its address while they are bound.
  rgR.OnClick = [this] { cbRTypChange(); };
  seLfreq.OnChange = [this] { seLfreqChange(); };
  seRfreq.OnChange = [this] { seRfreqChange(); };
  se1LLev.OnChange = [this] { se1LLevChange(); };
  se2LLev.OnChange = [this] { se2LLevChange(); };
  se1RLev.OnChange = [this] { se1RLevChange(); };
  se2RLev.OnChange = [this] { se2RLevChange(); };
}

void GeneratorPanel::cbLtypChange() { parameters_.Song1Shape = rgL.ItemIndex(); }
void GeneratorPanel::cbRTypChange() { parameters_.Song2Shape = rgR.ItemIndex(); }
void GeneratorPanel::seLfreqChange() { parameters_.Song1Freq = ParameterValue(seLfreq); }
void GeneratorPanel::seRfreqChange() { parameters_.Song2Freq = ParameterValue(seRfreq); }
// In the level fields the digit picks the song and the letter after it the channel; in the
// frequency fields L and R pick the song.
void GeneratorPanel::se1LLevChange() { parameters_.Song1LeftLevel = ParameterValue(se1LLev); }
void GeneratorPanel::se2LLevChange() { parameters_.Song2LeftLevel = ParameterValue(se2LLev); }
void GeneratorPanel::se1RLevChange() { parameters_.Song1RightLevel = ParameterValue(se1RLev); }
void GeneratorPanel::se2RLevChange() { parameters_.Song2RightLevel = ParameterValue(se2RLev); }

}  // namespace earsight
