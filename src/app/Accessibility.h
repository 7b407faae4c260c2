#pragma once

class QWidget;

namespace earsight {

// English names and descriptions for screen readers. The visible texts stay as
// they are; the descriptions explain them and name the keyboard shortcuts.
void DescribeMainWindow(QWidget* form1);
void DescribeGeneratorWindow(QWidget* form2);

// Puts the current state into the descriptions of the controls whose visible
// text carries state (Start/Stop captions, the checked waveform). Called after
// every event, together with the repaint.
void RefreshAccessibleState(QWidget* window);

}  // namespace earsight
