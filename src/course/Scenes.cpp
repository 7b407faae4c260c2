/*
 * Draws the course's pictures: each starts as a black frame and gets its grey areas through
 * FillColumns, which clips them to the image.
 */
#include "Scenes.h"

#include <QColor>
#include <algorithm>

namespace earsight {

namespace {

// The analysis cuts the frame into 7 bands of Trunc(MaxY / 7) rows' height.
constexpr int kBandHeight = (kSceneHeight - 1) / 7;

}  // namespace

QImage BlackScene() {
  QImage scene(kSceneWidth, kSceneHeight, QImage::Format_RGB32);
  scene.fill(Qt::black);
  return scene;
}

void FillColumns(QImage& scene, int from, int to, int top, int bottom, int grey) {
  from = std::max(from, 0);
  to = std::min(to, scene.width() - 1);
  top = std::max(top, 0);
  bottom = std::min(bottom, scene.height() - 1);
  const QRgb colour = qRgb(grey, grey, grey);
  for (int y = top; y <= bottom; ++y) {
    // Writing whole QRgb values needs a 32-bit image, such as the RGB32 one from BlackScene.
    auto* line = reinterpret_cast<QRgb*>(scene.scanLine(y));
    for (int x = from; x <= to; ++x) line[x] = colour;
  }
}

// The period must be at least 1, being both loop step and divisor; the last stripe is cut at `to`.
void FillStripes(QImage& scene, int from, int to, int period, int dark, int light) {
  for (int x = from; x <= to; x += period)
    FillColumns(scene, x, std::min(x + period - 1, to), 0, scene.height() - 1, ((x - from) / period) % 2 == 0 ? dark : light);
}

QImage BrightMass(int from, int to) {
  QImage scene = BlackScene();
  FillColumns(scene, from, to, 0, kSceneHeight - 1, 230);
  return scene;
}

// Bands are 41 rows high: band 1 gives rows 1 to 40, band 2 rows 42 to 81, leaving out row 41.
int BandTop(int band) { return (band - 1) * kBandHeight + 1; }
int BandBottom(int band) { return band * kBandHeight - 1; }

QImage EdgeInBand(int band, int from) {
  QImage scene = BlackScene();
  FillColumns(scene, from, kSceneMaxX, BandTop(band), BandBottom(band), 230);
  return scene;
}

}  // namespace earsight
