#pragma once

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

}  // namespace earsight
