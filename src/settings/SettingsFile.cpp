#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "core/NumberText.h"

namespace earsight {

namespace {

// No profile is near this: a larger file is neither read nor written over.
constexpr qint64 kMaxProfileBytes = 64 * 1024;

// Where the windows kept the user's volume before there were profiles.
constexpr char kOldVolumeKey[] = "output/volume";

// The file's lines as "section/key" to the value's text.
using Values = std::map<QString, QString>;

QString Quoted(const QString& text) {
  const bool plain = !text.isEmpty() && text == text.trimmed() && !text.startsWith(QLatin1Char('"')) &&
                     !text.contains(QLatin1Char('\\')) &&
                     std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
  if (plain) return text;
  QString quoted = QStringLiteral("\"");
  for (const QChar c : text) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) quoted += QLatin1Char('\\') + c;
    else if (c == QLatin1Char('\n')) quoted += QStringLiteral("\\n");
    else if (c == QLatin1Char('\r')) quoted += QStringLiteral("\\r");
    else if (c == QLatin1Char('\t')) quoted += QStringLiteral("\\t");
    else quoted += c;
  }
  return quoted + QLatin1Char('"');
}

std::optional<QString> Unquoted(const QString& value) {
  if (!value.startsWith(QLatin1Char('"'))) return value;
  if (value.size() < 2 || !value.endsWith(QLatin1Char('"'))) return std::nullopt;
  QString text;
  for (qsizetype i = 1; i + 1 < value.size(); ++i) {
    QChar c = value[i];
    if (c == QLatin1Char('\\')) {
      if (i + 2 >= value.size()) return std::nullopt;
      c = value[++i];
      if (c == QLatin1Char('n')) c = QLatin1Char('\n');
      else if (c == QLatin1Char('r')) c = QLatin1Char('\r');
      else if (c == QLatin1Char('t')) c = QLatin1Char('\t');
      else if (c != QLatin1Char('"') && c != QLatin1Char('\\')) return std::nullopt;
    } else if (c == QLatin1Char('"')) {
      return std::nullopt;
    }
    text += c;
  }
  return text;
}

// Why the file at `path` cannot be a profile: not a regular file (or a link
// to one), or larger than any profile; empty when it can. A missing file can.
QString KindProblem(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return info.isSymLink() ? QStringLiteral("it is a link to nothing") : QString();
  if (!info.isFile()) return QStringLiteral("it is not a regular file");
  if (info.size() > kMaxProfileBytes) return QStringLiteral("it is larger than %1 bytes").arg(kMaxProfileBytes);
  return {};
}

// The profile's text; null, with the reason, when it cannot be read.
std::optional<QString> ReadText(const QString& path, QString* why) {
  if (QString problem = KindProblem(path); !problem.isEmpty()) {
    *why = problem;
    return std::nullopt;
  }
  QFile file(path);
  if (!file.exists()) return QString();
  // Non-blocking: a file that became a FIFO since it was looked at cannot hold the start.
  if (!file.open(QIODevice::ReadOnly)) {
    *why = file.errorString();
    return std::nullopt;
  }
  const QByteArray bytes = file.read(kMaxProfileBytes + 1);
  if (bytes.size() > kMaxProfileBytes) {
    *why = QStringLiteral("it is larger than %1 bytes").arg(kMaxProfileBytes);
    return std::nullopt;
  }
  return QString::fromUtf8(bytes);
}

Values ParseValues(const QString& path, QString text, QStringList& warnings);
Settings FromValues(const QString& path, const Values& values, QStringList& said);

Values ReadValues(const QString& path, QStringList& warnings) {
  QString why;
  const std::optional<QString> text = ReadText(path, &why);
  if (!text) {
    warnings << QStringLiteral("settings %1: cannot be read (%2); the defaults are used").arg(path, why);
    return {};
  }
  return ParseValues(path, *text, warnings);
}

Values ParseValues(const QString& path, QString text, QStringList& warnings) {
  Values values;
  QTextStream in(&text, QIODevice::ReadOnly);
  QString section;
  int number = 0;
  int strayLines = 0;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    ++number;
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      section = line.mid(1, line.size() - 2).trimmed();
      continue;
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals <= 0) {
      if (strayLines++ == 0)
        warnings << QStringLiteral("settings %1: line %2 is no setting, ignored").arg(path).arg(number);
      continue;
    }
    values[section + QLatin1Char('/') + line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
  }
  return values;
}

// Reads one value into `out` when it is there and good; a warning when it is there and bad.
class ValueReader {
 public:
  ValueReader(const QString& path, const Values& values, QStringList& warnings)
      : path_(path), values_(values), warnings_(warnings) {}

  bool Has(const char* key) const { return values_.count(QLatin1String(key)) != 0; }

  void Integer(const char* key, int low, int high, int& out) {
    Read(key, QStringLiteral("a whole number from %1 to %2").arg(low).arg(high), QString::number(out),
         [&](const QString& text) { return ParseInt(text, low, high, out); });
  }
  void Number(const char* key, double low, double high, double& out) {
    Read(key, QStringLiteral("a number from %1 to %2").arg(low, 0, 'g', 10).arg(high, 0, 'g', 10), QString::number(out),
         [&](const QString& text) { return ParseNumber(text, low, high, out); });
  }
  void Word(const char* key, uint32_t& out) {
    Read(key, QStringLiteral("a whole number from 0 to 4294967295"), QString::number(out), [&](const QString& text) {
      bool ok = false;
      const uint32_t word = text.toUInt(&ok);
      if (ok) out = word;
      return ok;
    });
  }
  void Flag(const char* key, bool& out) {
    Read(key, QStringLiteral("true or false"), out ? QStringLiteral("true") : QStringLiteral("false"),
         [&](const QString& text) {
           if (text != QLatin1String("true") && text != QLatin1String("false")) return false;
           out = text == QLatin1String("true");
           return true;
         });
  }
  void Text(const char* key, bool mayBeEmpty, QString& out) {
    Read(key, mayBeEmpty ? QStringLiteral("a text") : QStringLiteral("a text that is not empty"),
         QLatin1Char('\'') + out + QLatin1Char('\''), [&](const QString& text) {
           const std::optional<QString> unquoted = Unquoted(text);
           if (!unquoted || (unquoted->isEmpty() && !mayBeEmpty)) return false;
           out = *unquoted;
           return true;
         });
  }

 private:
  void Read(const char* key, const QString& wanted, const QString& fallback,
            const std::function<bool(const QString&)>& parse) {
    const auto found = values_.find(QLatin1String(key));
    if (found == values_.end() || parse(found->second)) return;
    warnings_ << QStringLiteral("settings %1: %2 is '%3', not %4; %5 is used")
                     .arg(path_, QLatin1String(key), found->second, wanted, fallback);
  }

  const QString& path_;
  const Values& values_;
  QStringList& warnings_;
};

}  // namespace

QString SettingsFile::NameProblem(const QString& name) {
  // Not beginning with '-': "--profile --help" must not make "--help.conf".
  static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*$"));
  if (kName.match(name).hasMatch()) return {};
  return QStringLiteral("a profile's name is letters, digits, '-' and '_', beginning with a letter or digit, not '%1'")
      .arg(name);
}

std::optional<SettingsFile> SettingsFile::ForProfile(const QString& name, QString* problem, const QString& folder) {
  if (QString why = NameProblem(name); !why.isEmpty()) {
    if (problem != nullptr) *problem = why;
    return std::nullopt;
  }
  return SettingsFile(QDir(folder).filePath(name + QStringLiteral(".conf")));
}

QString SettingsFile::ProfilesFolder() {
  return QFileInfo(QSettings().fileName()).dir().filePath(QStringLiteral("profiles"));
}

Settings SettingsFile::Load(QStringList* warnings) const {
  QStringList said;
  const Values values = ReadValues(path_, said);
  const Settings settings = FromValues(path_, values, said);
  if (warnings != nullptr) *warnings << said;
  return settings;
}

namespace {

QString CourseKey(int lesson) { return QStringLiteral("course/lesson%1").arg(lesson); }

// The course's progress is read whole or not at all: a damaged line starts
// the course afresh (said once), and leaves every other setting as it is.
void ReadCourse(const QString& path, const Values& values, QStringList& said, CourseRecord& course) {
  CourseRecord read;
  QString damaged;
  if (const auto found = values.find(QStringLiteral("course/lesson")); found != values.end()) {
    bool ok = false;
    read.lesson = found->second.toInt(&ok);
    if (!ok || read.lesson < 1 || read.lesson > kCourseLessons + 1) damaged = QStringLiteral("course/lesson");
  }
  for (int lesson = 1; lesson <= kCourseLessons && damaged.isEmpty(); ++lesson) {
    const auto found = values.find(CourseKey(lesson));
    if (found == values.end()) continue;
    const std::optional<LessonRecord> record = ParseLessonRecord(found->second);
    if (record) read.lessons[static_cast<size_t>(lesson - 1)] = *record;
    else damaged = CourseKey(lesson);
  }
  if (damaged.isEmpty()) {
    course = read;
    return;
  }
  said << QStringLiteral("settings %1: the course's progress is damaged (%2 is '%3'); the course starts afresh")
              .arg(path, damaged, values.at(damaged));
}

Settings FromValues(const QString& path, const Values& values, QStringList& said) {
  ValueReader read(path, values, said);
  Settings settings;
  read.Integer("analysis/mode", 0, 3, settings.mode);
  read.Number("analysis/time_step_ms", 1, 3600000, settings.timeStepMs);
  if (!read.Has("output/volume")) {
    const QVariant old = QSettings().value(QLatin1String(kOldVolumeKey));
    bool ok = false;
    const uint32_t word = old.toUInt(&ok);
    if (ok) settings.cueVolume = word;
  }
  read.Word("output/volume", settings.cueVolume);
  read.Flag("speech/enabled", settings.speech);
  read.Number("speech/rate", -1, 1, settings.speechRate);
  read.Number("speech/volume", 0, 1, settings.speechVolume);
  read.Flag("speech/introduction_given", settings.introductionGiven);
  read.Flag("speech/with_screen_reader", settings.voiceWithScreenReader);
  read.Text("capture/source", false, settings.source);
  read.Text("capture/camera", true, settings.camera);
  ReadCourse(path, values, said, settings.course);
  return settings;
}

// Each setting as the file holds it: "section/key" and its text, in the file's order.
std::vector<std::pair<QString, QString>> Written(const Settings& settings) {
  const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
  std::vector<std::pair<QString, QString>> written{
      {QStringLiteral("analysis/mode"), QString::number(settings.mode)},
      {QStringLiteral("analysis/time_step_ms"), QString::number(settings.timeStepMs, 'g', 17)},
      {QStringLiteral("output/volume"), QString::number(settings.cueVolume)},
      {QStringLiteral("speech/enabled"), flag(settings.speech)},
      {QStringLiteral("speech/rate"), QString::number(settings.speechRate, 'g', 17)},
      {QStringLiteral("speech/volume"), QString::number(settings.speechVolume, 'g', 17)},
      {QStringLiteral("speech/introduction_given"), flag(settings.introductionGiven)},
      {QStringLiteral("speech/with_screen_reader"), flag(settings.voiceWithScreenReader)},
      {QStringLiteral("capture/source"), Quoted(settings.source)},
      {QStringLiteral("capture/camera"), Quoted(settings.camera)},
      {QStringLiteral("course/lesson"), QString::number(settings.course.lesson)},
  };
  for (int lesson = 1; lesson <= kCourseLessons; ++lesson)
    written.emplace_back(CourseKey(lesson), LessonRecordText(settings.course.lessons[static_cast<size_t>(lesson - 1)]));
  return written;
}

// The file's text with `key`'s line set to `value`: the line where it stands
// (the last one, which is the one read), or a new line at the end of its
// section, or a new section at the end. Every other line stays as it was.
QString WithValue(const QString& text, const QString& key, const QString& value) {
  const QString section = key.section(QLatin1Char('/'), 0, 0), name = key.section(QLatin1Char('/'), 1);
  QStringList lines = text.split(QLatin1Char('\n'));
  QString current;
  qsizetype found = -1, sectionEnd = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      current = line.mid(1, line.size() - 2).trimmed();
      continue;
    }
    if (current != section) continue;
    if (!line.isEmpty()) sectionEnd = i;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals > 0 && line.left(equals).trimmed() == name) found = i;
  }
  const QString set = name + QLatin1Char('=') + value;
  if (found >= 0) lines[found] = set;
  else if (sectionEnd >= 0) lines.insert(sectionEnd + 1, set);
  else {
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    lines << QString() << QLatin1Char('[') + section + QLatin1Char(']') << set << QString();
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

bool SettingsFile::Save(const Settings& settings, QString* error) const {
  return Update([&settings](Settings& kept) { kept = settings; }, error);
}

bool SettingsFile::Update(const std::function<void(Settings&)>& change, QString* error) const {
  const auto fail = [&](const QString& reason) {
    if (error != nullptr) *error = QStringLiteral("cannot write the settings %1: %2").arg(path_, reason);
    return false;
  };
  if (!QDir().mkpath(QFileInfo(path_).path())) return fail(QStringLiteral("its folder cannot be made"));
  // A link is followed, and the file it names is updated in its place; what
  // is no regular file (a device, a FIFO, a folder) is never written.
  QString target = path_;
  if (const QFileInfo link(path_); link.isSymLink()) {
    target = link.symLinkTarget();
    if (!QFileInfo::exists(target)) return fail(QStringLiteral("it is a link to nothing"));
  }
  // One program at a time reads, changes and writes a profile: two that
  // change it at once each keep the other's change.
  QLockFile lock(path_ + QStringLiteral(".lock"));
  lock.setStaleLockTime(10000);
  // A lock that cannot even be made (a full disk, a folder not ours) leaves
  // the write to say why; only one that another program holds stops it here.
  if (!lock.tryLock(3000) && lock.error() == QLockFile::LockFailedError)
    return fail(QStringLiteral("another program keeps it locked"));
  QString why;
  const std::optional<QString> text = ReadText(target, &why);
  if (!text) return fail(why);
  QStringList ignored;  // told when it was loaded
  const Settings before = FromValues(target, ParseValues(target, *text, ignored), ignored);
  Settings after = before;
  change(after);
  if (after == before && QFileInfo::exists(target)) return true;  // nothing to write: the file stays as it is

  QString updated;
  if (text->trimmed().isEmpty()) {
    QTextStream out(&updated);
    out << "# earsight's settings, profile " << QFileInfo(path_).completeBaseName() << "\n"
        << "[analysis]\nmode=" << after.mode << "\ntime_step_ms=" << QString::number(after.timeStepMs, 'g', 17)
        << "\n\n[output]\n# the cue volume: left + 65536 x right, each 0..65535\nvolume=" << after.cueVolume
        << "\n\n[speech]\nenabled=" << (after.speech ? "true" : "false")
        << "\nrate=" << QString::number(after.speechRate, 'g', 17)
        << "\nvolume=" << QString::number(after.speechVolume, 'g', 17)
        << "\nintroduction_given=" << (after.introductionGiven ? "true" : "false")
        << "\n# also speak while a screen reader runs (it reads the same announcements)\nwith_screen_reader="
        << (after.voiceWithScreenReader ? "true" : "false") << "\n\n[capture]\nsource="
        << Quoted(after.source) << "\ncamera=" << Quoted(after.camera) << "\n";
    // The course's lines once there is progress to keep.
    const auto fresh = Written(Settings{}), now = Written(after);
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i].first.startsWith(QLatin1String("course/")) && now[i].second != fresh[i].second)
        updated = WithValue(updated, now[i].first, now[i].second);
  } else {
    // Only what changed is written; every other line, a damaged one or a
    // comment included, stays as the user left it.
    updated = *text;
    const auto old = Written(before), now = Written(after);
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i].second != old[i].second) updated = WithValue(updated, now[i].first, now[i].second);
  }
  QSaveFile file(target);
  // Unbuffered: a write that fails when the buffer is flushed at commit() is not
  // seen by QSaveFile, which would then put an empty file in the old one's place.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file.errorString());
  const QByteArray bytes = updated.toUtf8();
  if (file.write(bytes) != bytes.size() || !file.commit()) return fail(file.errorString());
  return true;
}

Settings LoadProfile(const QString& profile) {
  const std::optional<SettingsFile> file = SettingsFile::ForProfile(profile, nullptr);
  if (!file) return {};
  QStringList warnings;
  const Settings settings = file->Load(&warnings);
  for (const QString& line : warnings) std::fprintf(stderr, "earsight: %s\n", qPrintable(line));
  return settings;
}

void ChangeProfile(const QString& profile, const std::function<void(Settings&)>& change) {
  ProfileKeeper(profile).Change(change);
}

void ProfileKeeper::Change(const std::function<void(Settings&)>& change) {
  const std::optional<SettingsFile> file = SettingsFile::ForProfile(profile_, nullptr);
  if (!file) return;
  QString error;
  if (!file->Update(change, &error) && !std::exchange(toldFailure_, true))
    std::fprintf(stderr, "earsight: %s\n", qPrintable(error));
}

}  // namespace earsight
