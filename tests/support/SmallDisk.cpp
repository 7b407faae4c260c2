/*
 * Mounts a tmpfs of limited size over a temporary folder and works on the files in it by name. If
 * the mount fails, the folder stays an ordinary one and the system's reason is kept.
 */
#include "SmallDisk.h"

#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace earsight::testing {

SmallDisk::SmallDisk(int kilobytes) {
  const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
  if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, options.constData()) == 0)
    mounted_ = true;
  else
    whyNot_ = QStringLiteral("cannot mount a %1 KB tmpfs: %2").arg(kilobytes).arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk() {
  // Detaches even while a file there is still open. This runs before dir_ is destroyed, so the
  // folder is uncovered when QTemporaryDir removes it.
  if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

QStringList SmallDisk::Entries() const {
  return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool SmallDisk::Leave(const QString& name, const QByteArray& content) const {
  QFile file(FilePath(name));
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray SmallDisk::Contents(const QString& name) const {
  QFile file(FilePath(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace earsight::testing
