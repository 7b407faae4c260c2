#pragma once

#include <cstdint>

#include "GeneratorParameters.h"
#include "core/Extended.h"

namespace earsight {

class PlotSeries;

// Samples per second and channel of everything the generator makes.
inline constexpr int32_t kGeneratorSampleRate = 44100;

// Waveform codes, equal to the item index of a song's waveform selector.
enum WaveShape : int32_t { kSilence = 0, kSine = 1, kSquare = 2 };

// sin(phase) in extended precision, 0 for a phase of 2^63 or more in magnitude.
Ext PhaseSine(Ext phase);
// Whether that sine is below 0, without computing it (what a square needs).
bool PhaseSineIsNegative(Ext phase);

// The value of one waveform at time t (seconds): 0 for silence (and for any
// code outside 0..2), level × sin(2πft) for a sine, ±level by the sign of that
// sine for a square. The phase, the sine and the product are evaluated in
// extended precision; the angular frequency and the result are doubles.
double WaveSample(int32_t shape, int32_t frequency, int32_t level, double t);

// Fills one channel's mono block with wordCount / 2 + 1 samples, the mean of the
// two songs at clock + i / 44100, rounded to nearest with ties to even (and
// clamped to the 16-bit range when the levels exceed 32767). The last sample is
// the next block's first and is not played. Advances the clock to the time of
// that last sample. When both series are given (pulse playback) they are
// cleared and receive one point per sample, X in milliseconds.
void SynthesizeBlock(int16_t* block, int32_t shape1, int32_t frequency1, int32_t level1, int32_t shape2,
                     int32_t frequency2, int32_t level2, int32_t wordCount, double& clock,
                     PlotSeries* series1 = nullptr, PlotSeries* series2 = nullptr);

// stereo[j] := left[j / 2] for even j, right[(j - 1) / 2] for odd j, j < wordCount.
void Interleave(int16_t* stereo, const int16_t* left, const int16_t* right, int32_t wordCount);

// One stereo block as playback makes it: the left mono block from the current
// parameters with the left levels, then the right one with the right levels,
// then their interleave. The parameters are read once per block, so a change
// made meanwhile is heard from the next block on. The mono blocks (room for
// wordCount / 2 + 1 samples each) are used only if the two clocks differ.
void SynthesizeStereoBlock(const GeneratorParameters& parameters, int16_t* stereo, int16_t* leftMono,
                           int16_t* rightMono, int32_t wordCount, double& leftClock, double& rightClock,
                           PlotSeries* series1 = nullptr, PlotSeries* series2 = nullptr);

}  // namespace earsight
