/*
 * Builds a complete AVI file in memory from a list of images and writes it to disk in one go. Each
 * frame is first encoded, raw or as JPEG, because the headers need the largest encoded size before
 * any frame data is laid out. Headers, frame data and index are then nested as RIFF chunks, whose
 * sizes come from the finished bodies, so the inner parts must be complete before they are
 * wrapped. The output file is opened last, so a rejected frame leaves an existing file untouched.
 */
#include "AviWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <algorithm>

namespace earsight::assets {

namespace {

// Least significant byte first, as RIFF requires, whatever the byte order of the host.
void Put32(QByteArray& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}
void Put16(QByteArray& out, uint16_t v) {
  out.append(char(v & 0xFF));
  out.append(char(v >> 8));
}
QByteArray Chunk(const char* id, const QByteArray& body) {
  QByteArray out(id, 4);
  Put32(out, static_cast<uint32_t>(body.size()));
  out += body;
  // Chunks start on even offsets; the padding byte is not counted in the size field, so a 5-byte
  // body takes 8 + 5 + 1 = 14 bytes.
  if (body.size() % 2) out.append('\0');
  return out;
}
QByteArray List(const char* type, const QByteArray& body) {
  return Chunk("LIST", QByteArray(type, 4) + body);
}

// Raw frames: bottom-up rows of blue, green, red.
QByteArray RawFrame(const QImage& frame) {
  const QImage rgb = frame.convertToFormat(QImage::Format_RGB888);
  QByteArray pixels;
  pixels.reserve(rgb.width() * rgb.height() * 3);
  for (int y = rgb.height() - 1; y >= 0; --y) {
    const uchar* row = rgb.constScanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      pixels.append(char(row[3 * x + 2]));
      pixels.append(char(row[3 * x + 1]));
      pixels.append(char(row[3 * x]));
    }
  }
  return pixels;
}

QByteArray JpegFrame(const QImage& frame, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  writer.write(frame.convertToFormat(QImage::Format_RGB888));
  return bytes;
}

}  // namespace

bool WriteAvi(const QString& path, const QList<QImage>& frames, int framesPerSecond, AviCodec codec,
              int jpegQuality) {
  if (frames.isEmpty()) return false;
  const int width = frames.first().width(), height = frames.first().height();
  const bool raw = codec == AviCodec::Raw;
  // Raw rows must fill whole 4-byte units and RawFrame adds no padding: width 352 gives 1056
  // bytes, which fits, while 350 would give 1050.
  if (raw && width % 4 != 0) return false;
  QList<QByteArray> chunks;
  uint32_t largest = 0;
  for (const QImage& frame : frames) {
    if (frame.size() != frames.first().size()) return false;
    chunks << (raw ? RawFrame(frame) : JpegFrame(frame, jpegQuality));
    if (chunks.last().isEmpty()) return false;
    largest = std::max<uint32_t>(largest, static_cast<uint32_t>(chunks.last().size()));
  }
  const uint32_t frameBytes = largest;

  QByteArray avih;
  // Microseconds per frame: 10 frames per second gives 100000.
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
  strh += QByteArray(raw ? "DIB " : "MJPG", 4);
  Put32(strh, 0);
  Put16(strh, 0);
  Put16(strh, 0);
  Put32(strh, 0);
  // Scale, then rate: their quotient is the frame rate.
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
  // A positive height declares bottom-up rows, matching the order RawFrame writes.
  Put32(strf, height);
  Put16(strf, 1);
  Put16(strf, 24);
  if (raw) Put32(strf, 0);
  else strf += QByteArray("MJPG", 4);
  Put32(strf, static_cast<uint32_t>(width * height * 3));
  for (int i = 0; i < 4; ++i) Put32(strf, 0);

  QByteArray movi("movi", 4);
  QByteArray index;
  for (const QByteArray& chunk : chunks) {
    index += QByteArray(raw ? "00db" : "00dc", 4);
    // Marks a key frame: every frame decodes on its own.
    Put32(index, 0x10);
    // Offsets count from the "movi" tag, so this must be read before the chunk is appended: the
    // first is 4, and after a 5-byte frame the next is 18.
    Put32(index, static_cast<uint32_t>(movi.size()));
    Put32(index, static_cast<uint32_t>(chunk.size()));
    movi += Chunk(raw ? "00db" : "00dc", chunk);
  }

  const QByteArray hdrl = List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
  // Here movi already begins with its list type, so it goes through Chunk; List would add a second
  // tag.
  const QByteArray body = QByteArray("AVI ", 4) + hdrl + Chunk("LIST", movi) + Chunk("idx1", index);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  return file.write(Chunk("RIFF", body)) > 0;
}

}  // namespace earsight::assets
