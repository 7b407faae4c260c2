#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "CourseRecord.h"

namespace earsight {

// What the user sets and keeps between runs, one set a profile.
struct Settings {
  int mode = 3;                     // analysis mode 0..3
  double timeStepMs = 300;          // 1..3600000
  uint32_t cueVolume = 0xFFFFFFFF;  // the stereo volume word: left in the low half
  bool speech = true;
  double speechRate = 0;    // -1 slowest .. 1 fastest
  double speechVolume = 1;  // 0..1, apart from the cue volume
  QString source = QStringLiteral("camera");  // camera, fallback, a video file or a stream URL
  QString camera;                             // index or name; empty: the first
  bool introductionGiven = false;  // the first screen-off start's introduction played through
  // The program's voice also says what a running screen reader reads out.
  bool voiceWithScreenReader = false;
  CourseRecord course{};  // how far the learner came in the course
  bool operator==(const Settings&) const = default;
};

inline constexpr char kDefaultProfile[] = "default";

// A profile's INI file, "<name>.conf" in ProfilesFolder(). Reading never
// fails (nor blocks: a FIFO or a device is not opened): a missing file or value gives the default (the cue volume falls back
// to the one the windows kept before there were profiles), a damaged one the
// default and a warning line that names the file and the key. Writing is
// atomic: a file that cannot be written whole (a full disk) is not written,
// the old one stays, and the reason is told.
class SettingsFile {
 public:
  // Why a profile's name cannot be a file's name (empty when it can):
  // letters, digits, '-' and '_' only.
  static QString NameProblem(const QString& name);
  // Null, with NameProblem, for a name that cannot be one.
  static std::optional<SettingsFile> ForProfile(const QString& name, QString* problem,
                                                const QString& folder = ProfilesFolder());
  // "profiles" beside the file of the user's QSettings: $XDG_CONFIG_HOME/earsight/profiles.
  static QString ProfilesFolder();

  QString Path() const { return path_; }
  Settings Load(QStringList* warnings) const;
  // Writes the settings that differ from the file's (see Update).
  bool Save(const Settings& settings, QString* error) const;
  // Reads the file, changes its settings and writes back only the values
  // that changed, each line in its place, every other line (a comment, a
  // damaged value) as it was; nothing when nothing changed. Atomic, and one
  // program at a time (a lock beside the file). A link is followed to the file
  // it names; a link to nothing, a file that is no regular file or one over
  // 64 KiB is refused, and never written.
  bool Update(const std::function<void(Settings&)>& change, QString* error) const;

 private:
  explicit SettingsFile(QString path) : path_(std::move(path)) {}
  QString path_;
};

// For the program's own use: the profile's settings, warnings on stderr.
Settings LoadProfile(const QString& profile);
// Loads the profile, changes it and saves it; a failure on stderr.
void ChangeProfile(const QString& profile, const std::function<void(Settings&)>& change);

// The changes a running program makes to its profile, each saved at once.
// A save that fails is told on stderr the first time only, so that a full
// disk does not fill the log of a program that runs for days; each later
// change is still tried.
class ProfileKeeper {
 public:
  explicit ProfileKeeper(QString profile) : profile_(std::move(profile)) {}
  void Change(const std::function<void(Settings&)>& change);

 private:
  QString profile_;
  bool toldFailure_ = false;
};

}  // namespace earsight
