#pragma once

#include <QImage>
#include <cstdint>
#include <string>

namespace earsight {

// What `earsight analyse` sets before its pass.
struct AnalyseSettings {
  int mode = 3;  // -1..3
  uint16_t left = 65535, right = 65535;  // the output volume
  int currentBand = 1;  // where the bird sweep starts, 1..7
};

struct AnalyseReport {
  std::string json;     // the command's JSON object, ending with a new line
  bool failed = false;  // the pass ended with an error; its message is the JSON's "error"
};

// One analysis pass of the program on a frame bitmap, headless: the bitmap is
// drawn and read out as a grabbed frame is, and analysed in the chosen mode with
// a fresh session that plays nothing and reads or saves no setting.
AnalyseReport AnalyseFrameBitmap(const QImage& frame, const AnalyseSettings& settings);

}  // namespace earsight
