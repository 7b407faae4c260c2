#pragma once

#include <QString>
#include <vector>

#include "cue/BirdSweep.h"

namespace earsight {

// The last cue in words, for the explain key.

// A tram mode: where the tram sound stands between the ears, from the volume
// word's share (the balance bar's position when the output is silent).
QString TramWords(int leftLevel, int rightLevel, int barPosition, int barMax);
// The bird mode: each band's strongest edge, as a share of the frame's width
// from the left. maxX is the last column.
QString BirdWords(const std::vector<BirdBand>& bands, int maxX);
// The same in a few seconds: each run of neighbouring bands on one side, by
// thirds of the width ("bands 1 to 3 left").
QString BirdSummaryWords(const std::vector<BirdBand>& bands, int maxX);
// The analysis mode as it is announced when it changes; -1 is a typed text.
QString ModeWords(int mode, const QString& item);
QString LatencyWords(double medianMs, int count);
// A bird band by its place in the picture: "band 1, top" .. "band 7, bottom".
QString BandPlaceWords(int band, int bands);

// The output volume (in percent of the maximum) and the balance as a key left
// them, the limits by name.
QString VolumeWords(double value, double maximum);
QString BalanceWords(int position, int maximum);
// The voice's rate (-1 .. 1, 0 normal) and volume (0 .. 1) as its keys left them.
QString SpeechRateWords(double rate);
QString SpeechVolumeWords(double volume);

}  // namespace earsight
