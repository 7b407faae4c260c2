#pragma once

#include "keys/KeyHelp.h"

class QWidget;

namespace earsight {

// English names and descriptions for screen readers. The visible texts stay as
// they are; the descriptions explain them and name the keyboard shortcuts.
void DescribeMainWindow(QWidget* form1);
void DescribeGeneratorWindow(QWidget* form2);

// Puts the current state where a screen reader hears it change: the names of
// the buttons whose caption carries state (Start/Stop, Once/Stop, Play/Stop)
// and the descriptions of the waveform groups. Called after every event,
// together with the repaint.
void RefreshAccessibleState(QWidget* window);

// The focused control as the help key tells it: its name, what its own keys
// do, and the program's keys that belong to it. Empty for a window.
FocusedControl DescribeFocus(const QWidget* focus);

}  // namespace earsight
