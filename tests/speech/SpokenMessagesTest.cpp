// What the voice says for the messages a listener hears: the program's own
// English, without folders, library reasons or the Russian captions.
#include <gtest/gtest.h>

#include "generator/Playback.h"
#include "speech/SpokenMessages.h"

namespace earsight {
namespace {

// The wording of a message picks the sentence, so rewording one can change what is said: "Cannot
// open file" is about a file, "Cannot open the sound" says the sound is missing, and "Cannot open"
// with a bare name says it cannot be read. A path is cut to its last part, so
// "/media/card/snapshots/Snap0001.bmp" is said as Snap0001.bmp.
TEST(SpokenMessages, ErrorsAreSaidInTheProgramsOwnWords) {
  // The first row asks Playback for its text and so follows a change there; the other messages are
  // copies and must be kept in step by hand.
  const struct {
    QString message;
    QString spoken;
  } cases[] = {
      {Playback::DeviceErrorText(), QStringLiteral("The generator cannot play: there is no sound output.")},
      {QStringLiteral("Sound output failed: no sound server"), QStringLiteral("Sound lost: waiting for the sound server.")},
      {QStringLiteral("Sound output failed: the sound server closed the stream"),
       QStringLiteral("Sound lost: waiting for the sound server.")},
      {QStringLiteral("Sound output failed: the sound server stopped taking sound"),
       QStringLiteral("Sound lost: the sound server stopped taking sound.")},
      {QStringLiteral("Cannot open file \"/home/ana/Pictures/earsight/Image.bmp\": the file does not exist"),
       QStringLiteral("Cannot open the file Image.bmp.")},
      {QStringLiteral("Cannot create file \"/media/card/snapshots/Snap0001.bmp\": No space left on device"),
       QStringLiteral("Cannot save the file Snap0001.bmp.")},
      {QStringLiteral("Cannot load \"/tmp/a.bmp\": not a valid bitmap (Unable to read image data)"),
       QStringLiteral("Cannot read the picture a.bmp.")},
      {QStringLiteral("Cannot open the sound \"Tramvai.mp3\": it is in none of these folders: /a, /b"),
       QStringLiteral("The sound Tramvai.mp3 is missing.")},
      {QStringLiteral("Cannot play the sound \"/usr/share/earsight/Tramvai.mp3\": no sound output device"),
       QStringLiteral("Cannot play the sound Tramvai.mp3: there is no sound output.")},
      {QStringLiteral("Cannot decode \"/x/Tramvai.mp3\": Unsupported encoding"), QStringLiteral("Cannot read the sound Tramvai.mp3.")},
      {QStringLiteral("Cannot open \"/x/Tramvai.mp3\": System error"), QStringLiteral("Cannot read the sound Tramvai.mp3.")},
      // The program's own plain sentences are said as they are.
      {QStringLiteral("Floating point division by zero"), QStringLiteral("Floating point division by zero")},
      {QStringLiteral("The frame is too small to analyse in this mode: it is 2 x 2 pixels"),
       QStringLiteral("The frame is too small to analyse in this mode: it is 2 x 2 pixels")},
      // Anything else the voice cannot read is not read.
      {QStringLiteral("Ошибка чтения"), QStringLiteral("An error; the error box tells what it is.")},
  };
  // The message is printed on a failure because several rows expect the same sentence.
  for (const auto& c : cases) EXPECT_EQ(SpokenError(c.message), c.spoken) << c.message.toStdString();
}

// SpokenSourceLoss gets just a flag and a cause, so no library text can reach the voice. The flag
// picks the subject and the cause the rest: Failed is "Source lost" without a camera and "Camera
// lost" with one.
TEST(SpokenMessages, ALostSourceIsSaidWithoutTheLibrarysReason) {
  using Cause = SourceLossCause;
  // Not every pairing is listed; a camera with Ended, NoPicture or CannotWork is left open here.
  const struct {
    bool camera;
    Cause cause;
    QString spoken;
  } cases[] = {
      {false, Cause::Failed, QStringLiteral("Source lost; using the fallback picture.")},
      {false, Cause::Ended, QStringLiteral("Source ended; using the fallback picture.")},
      {false, Cause::NoPicture, QStringLiteral("Source sends no picture; using the fallback picture.")},
      {false, Cause::CannotWork, QStringLiteral("Source cannot work; using the fallback picture.")},
      {true, Cause::NotFound, QStringLiteral("Camera not found; using the fallback picture.")},
      {true, Cause::Failed, QStringLiteral("Camera lost; using the fallback picture.")},
  };
  // No label is needed, as the six expected sentences all differ and tell which row failed.
  for (const auto& c : cases) EXPECT_EQ(SpokenSourceLoss(c.camera, c.cause), c.spoken);
}

}  // namespace
}  // namespace earsight
