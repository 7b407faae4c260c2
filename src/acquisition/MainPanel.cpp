/*
 * Sets the starting state of the main window's controls; the order of the mode texts matters,
 * because the selected index itself is the analysis mode.
 */
#include "MainPanel.h"

namespace earsight {

QStringList MainPanel::ModeItems() {
  return {QStringLiteral("Trams (2 halves of brightness)"), QStringLiteral("Trams (2 halves of contrast)"),
          QStringLiteral("Trams (maximum horisontal gradient)"),
          QStringLiteral("7 birds (max&min horisontal gradient)")};
}

MainPanel::MainPanel()
    : DDSpinEdit2({0, 0, 100, 300, false, 2}),
      ComboBox1(ModeItems(), 3),
      DDSpinEdit1({0, 65535, 2000, 0, false, 2}) {
  DDSpinEdit1.Load(QStringLiteral("0"));
}

}  // namespace earsight
