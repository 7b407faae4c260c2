#pragma once

#include <QObject>
#include <QTimer>

namespace earsight {

// Whether a screen reader runs on this desktop, followed as it changes: the
// accessibility bus's own flag (org.a11y.Status.ScreenReaderEnabled, which a
// desktop sets when its screen reader is switched on), or a screen reader
// registered on the accessibility bus as one of its applications (Orca,
// started by hand, may leave the flag alone). Without a session bus nothing
// runs and the answer is no.
class ScreenReaderWatch : public QObject {
  Q_OBJECT

 public:
  explicit ScreenReaderWatch(QObject* parent = nullptr);
  bool Active() const { return flag_ || readerRegistered_; }

 signals:
  void activeChanged(bool active);

 private slots:
  void FlagChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

 private:
  void ReadFlag();
  void LookForReader();
  void Update(bool flag, bool registered);

  bool flag_ = false;
  bool readerRegistered_ = false;
  QTimer look_;  // the accessibility bus's applications, looked at now and then
};

}  // namespace earsight
