#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "Bands.h"
#include "core/FrameGrid.h"

namespace earsight {

// The steps of a pass in the order they run; each mode runs some of them.
enum class AnalysisStep : uint8_t {
  FrameSize,          // the frame fits the grids
  Brightness,         // the frame mean and Bright
  BrightnessProfile,  // the middle row of Bright
  Gradient,           // GradX, GradY, GradMag scaled to 1, its middle row
  HalfMeans,          // LeftMean and RightMean of Bright or GradMag
  BandProfile,        // Bands rescaled, its band 3
  BandExtremes,       // MaxCol and MinCol of the bands the mode reads
  Done,               // the pass completed
};

// One row of a grid as a chart shows it: the points (x, value[x]), x = 0..count - 1.
struct ChartProfile {
  int32_t count = 0;
  std::array<double, ValueGrid::kColumns> value{};
};

// The columns of a band's largest and smallest profile value, and those values.
struct BandExtreme {
  int32_t MaxCol = 0;
  int32_t MinCol = 0;
  double maxValue = 0;
  double minValue = 0;
};

// The two weights that set the tram balance, left first.
struct TramWeights {
  double left = 0;
  double right = 0;
};

// What one pass computed, for the windows, the cues and the reports. A part is
// this pass's only when Completed says its step completed; an error ends the pass
// at endedAt, and the parts of the steps before it stay valid. Made once and
// refilled by every pass: refilling allocates nothing.
struct AnalysisResult {
  AnalysisResult() { error.reserve(kErrorCapacity); }

  bool Completed(AnalysisStep step) const { return (completed & Bit(step)) != 0; }
  bool Failed() const { return endedAt != AnalysisStep::Done; }

  int mode = -1;
  int32_t MaxX = 0;
  int32_t MaxY = 0;
  AnalysisStep endedAt = AnalysisStep::Done;
  std::string error;  // the message that ended the pass; empty when it completed
  std::exception_ptr exception;  // the error itself, to raise it again as it was
  uint32_t completed = 0;

  ChartProfile brightnessProfile;  // Bright, middle row
  ChartProfile gradientProfile;    // GradMag, middle row
  ChartProfile bandProfile;        // Bands, band BandCount / 2
  double LeftMean = 0;
  double RightMean = 0;
  std::array<BandExtreme, kBandCount + 1> extremes{};  // by band, 1..7: band 4 in mode 2, all in mode 3
  std::optional<TramWeights> tramWeights;              // modes 0..2, when the pass completed

  // The grids the window paints as grey images (GradMag over the frame, Bands as
  // strips), and the band layout as the grids hold it after the pass.
  const ValueGrid* GradMag = nullptr;
  const ValueGrid* Bands = nullptr;
  int32_t BandCount = 0;
  int32_t BandHeight = 0;

  static constexpr uint32_t Bit(AnalysisStep step) { return 1u << static_cast<unsigned>(step); }
  static constexpr size_t kErrorCapacity = 256;
};

}  // namespace earsight
