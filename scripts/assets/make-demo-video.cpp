// Draws the bundled demo video: a bright tram crossing a dark street from left
// to right, 352 x 288, as an MJPEG AVI file.
//
//   make-demo-video OUTPUT.avi
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

#include "AviWriter.h"

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kFramesPerSecond = 10;
constexpr double kSeconds = 6.0;

void DrawStreet(QPainter& p) {
  p.fillRect(0, 0, kWidth, 120, QColor(18, 22, 38));     // night sky
  const int houses[][3] = {{0, 40, 70}, {70, 60, 55}, {125, 30, 80}, {205, 50, 60}, {265, 35, 87}};
  for (const auto& h : houses) p.fillRect(h[0], h[1], h[2], 170 - h[1], QColor(32, 30, 36));
  p.fillRect(0, 170, kWidth, 15, QColor(45, 45, 48));    // pavement
  p.fillRect(0, 185, kWidth, kHeight - 185, QColor(28, 28, 30));  // road
  p.fillRect(0, 246, kWidth, 3, QColor(70, 70, 74));     // rails
  p.fillRect(0, 266, kWidth, 3, QColor(70, 70, 74));
}

void DrawTram(QPainter& p, int left) {
  const int width = 150, top = 138, bottom = 248;
  p.fillRect(left, top, width, bottom - top, QColor(250, 235, 150));          // bright body
  p.fillRect(left, top, width, 9, QColor(235, 120, 80));                      // roof
  for (int x = left + 10; x < left + width - 20; x += 28)
    p.fillRect(x, top + 18, 20, 30, QColor(255, 250, 225));                   // lit windows
  p.fillRect(left + width - 12, bottom - 14, 9, 7, QColor(255, 255, 255));    // headlight
  p.fillRect(left + 60, top - 20, 2, 20, QColor(80, 80, 80));                 // pantograph
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.avi\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QList<QImage> frames;
  const int count = static_cast<int>(kSeconds * kFramesPerSecond);
  for (int i = 0; i < count; ++i) {
    QImage frame(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&frame);
    DrawStreet(painter);
    // From mostly off the left edge to mostly off the right edge.
    const int left = -110 + (kWidth - 40 + 110) * i / (count - 1);
    DrawTram(painter, left);
    painter.end();
    frames << frame;
  }
  if (!earsight::assets::WriteAvi(QString::fromLocal8Bit(argv[1]), frames, kFramesPerSecond,
                                  earsight::assets::AviCodec::Mjpeg, 80)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
