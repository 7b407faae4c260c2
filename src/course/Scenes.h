#pragma once

#include <QImage>

namespace earsight {

// The pictures the course draws: grey on black, of the capture's size, each
// made so that what it shows (where a mass is, which band holds an edge) is
// known from how it was drawn.
constexpr int kSceneWidth = 352;
constexpr int kSceneHeight = 288;
constexpr int kSceneMaxX = kSceneWidth - 1;

// A black frame.
QImage BlackScene();
// Fills columns from..to (inclusive, clipped to the frame) of rows top..bottom with a grey level.
void FillColumns(QImage& scene, int from, int to, int top, int bottom, int grey);
// Vertical stripes of two greys, `period` columns each, over columns from..to.
void FillStripes(QImage& scene, int from, int to, int period, int dark, int light);

// A bright mass the frame's full height, over columns from..to.
QImage BrightMass(int from, int to);
// The rows of band k (1..7) of a frame of the scene's height that belong to
// it alone: the rows it shares with its neighbours are left out.
int BandTop(int band);
int BandBottom(int band);
// A bright bar in band k from column `from` to the right edge: the band's one
// rising edge is between columns from - 1 and from; the other bands are flat.
QImage EdgeInBand(int band, int from);

}  // namespace earsight
