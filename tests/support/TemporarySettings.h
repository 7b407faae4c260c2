#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace earsight::testing {

// The user's settings (a plain QSettings()) in a fresh folder of their own for
// the life of this object, so a test neither sees nor leaves a setting of
// another; then back in the test location.
class TemporarySettings {
 public:
  TemporarySettings() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path()); }
  ~TemporarySettings() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
  }
  TemporarySettings(const TemporarySettings&) = delete;
  TemporarySettings& operator=(const TemporarySettings&) = delete;

 private:
  QTemporaryDir folder_;
};

}  // namespace earsight::testing
