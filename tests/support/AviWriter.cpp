/*
 * Writes a list of images as an uncompressed 24-bit AVI file. The file is built in memory from the
 * inside out: little-endian fields fill the header bodies, Chunk and List wrap each finished body
 * with its id and length, and the outermost chunk is written in one call.
 */
#include "AviWriter.h"

#include <QFile>

namespace earsight::testing {

namespace {

void Put32(QByteArray& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}
void Put16(QByteArray& out, uint16_t v) {
  out.append(char(v & 0xFF));
  out.append(char(v >> 8));
}
// The length leaves out the padding byte: a body of 5 bytes is stored with length 5 and takes 8 +
// 5 + 1 = 14 bytes.
QByteArray Chunk(const char* id, const QByteArray& body) {
  QByteArray out(id, 4);
  Put32(out, static_cast<uint32_t>(body.size()));
  out += body;
  if (body.size() % 2) out.append('\0');
  return out;
}
QByteArray List(const char* type, const QByteArray& body) {
  return Chunk("LIST", QByteArray(type, 4) + body);
}

}  // namespace

// The frames must all have the size of the first, and framesPerSecond must be at least 1, as it is
// a divisor below.
bool WriteRawAvi(const QString& path, const QList<QImage>& frames, int framesPerSecond) {
  if (frames.isEmpty()) return false;
  const int width = frames.first().width(), height = frames.first().height();
  // Bitmap rows end on a multiple of 4 bytes; with such a width they do so unpadded, as 4 pixels
  // take 12 bytes.
  if (width % 4 != 0) return false;
  const uint32_t frameBytes = static_cast<uint32_t>(width * height * 3);

  QByteArray avih;
  Put32(avih, 1000000u / framesPerSecond);
  Put32(avih, frameBytes * framesPerSecond);
  Put32(avih, 0);
  Put32(avih, 0x10);  // has an index
  Put32(avih, static_cast<uint32_t>(frames.size()));
  Put32(avih, 0);
  Put32(avih, 1);
  Put32(avih, frameBytes);
  Put32(avih, width);
  Put32(avih, height);
  for (int i = 0; i < 4; ++i) Put32(avih, 0);

  QByteArray strh("vids", 4);
  strh += QByteArray("DIB ", 4);
  Put32(strh, 0);
  Put16(strh, 0);
  Put16(strh, 0);
  Put32(strh, 0);
  Put32(strh, 1);
  Put32(strh, framesPerSecond);
  Put32(strh, 0);
  Put32(strh, static_cast<uint32_t>(frames.size()));
  Put32(strh, frameBytes);
  Put32(strh, 0xFFFFFFFFu);
  Put32(strh, 0);
  Put16(strh, 0);
  Put16(strh, 0);
  Put16(strh, width);
  Put16(strh, height);

  QByteArray strf;
  Put32(strf, 40);
  Put32(strf, width);
  Put32(strf, height);
  Put16(strf, 1);
  Put16(strf, 24);
  Put32(strf, 0);
  Put32(strf, frameBytes);
  for (int i = 0; i < 4; ++i) Put32(strf, 0);

  QByteArray movi("movi", 4);
  QByteArray index;
  for (const QImage& frame : frames) {
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    pixels.reserve(frameBytes);
    for (int y = height - 1; y >= 0; --y) {  // bottom-up rows of blue, green, red
      const uchar* row = rgb.constScanLine(y);
      for (int x = 0; x < width; ++x) {
        pixels.append(char(row[3 * x + 2]));
        pixels.append(char(row[3 * x + 1]));
        pixels.append(char(row[3 * x]));
      }
    }
    index += QByteArray("00db", 4);
    Put32(index, 0x10);
    // Counted from the word "movi", so it must be taken before the chunk is appended: 4 for the
    // first frame.
    Put32(index, static_cast<uint32_t>(movi.size()));
    Put32(index, frameBytes);
    movi += Chunk("00db", pixels);
  }

  const QByteArray hdrl = List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
  // The body of movi already begins with its list type, so it takes Chunk and not List.
  const QByteArray body = QByteArray("AVI ", 4) + hdrl + Chunk("LIST", movi) + Chunk("idx1", index);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  return file.write(Chunk("RIFF", body)) > 0;
}

}  // namespace earsight::testing
