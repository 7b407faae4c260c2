#pragma once

#include <QStringList>

#include "platform/Canvas.h"
#include "platform/ControlModels.h"
#include "platform/PlotSeries.h"
#include "platform/SpinFieldModel.h"

namespace earsight {

inline constexpr int kClientWidth = 736;
inline constexpr int kClientHeight = 900;

// The main window's controls as the program's logic sees them, and the canvas of
// its client area. The window binds widgets to these; headless runs use them bare.
struct MainPanel {
  MainPanel();

  SpinFieldModel DDSpinEdit2;  // time step, ms
  ComboModel ComboBox1;        // analysis mode
  CaptionModel Button2{QStringLiteral("Once")};
  CaptionModel Button1{QStringLiteral("Start")};
  SpinFieldModel DDSpinEdit1;  // volume
  ScrollBarModel ScrollBar1{0, 100, 50};
  PlotSeries Series1{353};
  PlotSeries Series2{353};
  PlotSeries Series3{353};
  PlotSeries Series4{64};
  Canvas canvas{kClientWidth, kClientHeight};

  // The selected mode: 0..3, or -1 when no item is selected.
  int AnalysisMode() const { return ComboBox1.ItemIndex(); }

  static QStringList ModeItems();
};

}  // namespace earsight
