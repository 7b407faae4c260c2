#include "SpokenMessages.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "generator/Playback.h"

namespace earsight {

namespace {

// The messages that name a file, by how they begin, and what is said instead:
// %1 is the file's name without its folders, which say nothing to a listener.
struct FileMessage {
  const char* pattern;
  const char* words;
};
constexpr FileMessage kFileMessages[] = {
    {R"re(^Cannot open file "(.*)": )re", "Cannot open the file %1."},
    {R"re(^Cannot create file "(.*)": )re", "Cannot save the file %1."},
    {R"re(^Cannot load "(.*)": )re", "Cannot read the picture %1."},
    {R"re(^Cannot open the sound "(.*)": )re", "The sound %1 is missing."},
    {R"re(^Cannot play the sound "(.*)": )re", "Cannot play the sound %1: there is no sound output."},
    {R"re(^Cannot (?:open|decode) "(.*)": )re", "Cannot read the sound %1."},
};

// Whether a text is plain English, as the program's own messages are: the
// voice reads no other alphabet.
bool PlainEnglish(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() > 0x7E) return false;
  return true;
}

}  // namespace

QString SpokenError(const QString& message) {
  if (message == Playback::DeviceErrorText()) return QStringLiteral("The generator cannot play: there is no sound output.");
  if (message.startsWith(QLatin1String("Sound output failed: the sound server stopped taking sound")))
    return QStringLiteral("Sound lost: the sound server stopped taking sound.");
  if (message.startsWith(QLatin1String("Sound output failed:")))
    return QStringLiteral("Sound lost: waiting for the sound server.");
  for (const FileMessage& known : kFileMessages) {
    const QRegularExpressionMatch match = QRegularExpression(QLatin1String(known.pattern)).match(message);
    if (match.hasMatch()) return QLatin1String(known.words).arg(QFileInfo(match.captured(1)).fileName());
  }
  if (!PlainEnglish(message)) return QStringLiteral("An error; the error box tells what it is.");
  return message;
}

QString SpokenSourceLoss(bool camera, SourceLossCause cause) {
  const QString what = camera ? QStringLiteral("Camera") : QStringLiteral("Source");
  QString happened;
  switch (cause) {
    case SourceLossCause::Ended: happened = QStringLiteral("ended"); break;
    case SourceLossCause::NoPicture: happened = QStringLiteral("sends no picture"); break;
    case SourceLossCause::NotFound: happened = QStringLiteral("not found"); break;
    case SourceLossCause::CannotWork: happened = QStringLiteral("cannot work"); break;
    case SourceLossCause::Failed: happened = QStringLiteral("lost"); break;
  }
  return QStringLiteral("%1 %2; using the fallback picture.").arg(what, happened);
}

}  // namespace earsight
