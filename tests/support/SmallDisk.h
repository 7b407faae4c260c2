#pragma once

#include <QString>
#include <QTemporaryDir>

namespace earsight::testing {

// A file system of a few hundred kilobytes on a folder of its own, to be
// filled up: a real "No space left on device". Mounting needs the right to
// (root, as in CI); a test that cannot have one skips with WhyNot().
class SmallDisk {
 public:
  explicit SmallDisk(int kilobytes = 512);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  QString WhyNot() const { return whyNot_; }
  QString Path() const { return dir_.path(); }
  QString FilePath(const QString& name) const { return dir_.filePath(name); }
  // The names in the folder, hidden ones included.
  QStringList Entries() const;
  // Leaves a file there, as an earlier run would have; false if it cannot.
  bool Leave(const QString& name, const QByteArray& content) const;
  QByteArray Contents(const QString& name) const;

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
  QString whyNot_;
};

}  // namespace earsight::testing
