// SPDX-License-Identifier: GPL-3.0-or-later
#include "small_folder.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace velmora::test {

// Moves into a mount namespace of its own on first use, then mounts a tmpfs over `folder`, which
// must already exist. A failing step returns false with the system's error text in `why`.
bool MountSmallFolder(const QString& folder, std::size_t bytes, bool readOnly, QString& why) {
  static bool ownNamespace = false;
  if (!ownNamespace) {
    if (unshare(CLONE_NEWNS) != 0) {
      why = QStringLiteral("no mount namespace: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
    // Mounts made here must not travel back to the system's namespace.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why = QStringLiteral("cannot make mounts private: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
    // Set only after both steps succeed, so a call that failed halfway tries them again; later
    // calls go straight to mounting.
    ownNamespace = true;
  }
  // The size limit travels as mount option text: 4096 gives "size=4096".
  const QByteArray options = QByteArrayLiteral("size=") + QByteArray::number(static_cast<qulonglong>(bytes));
  const unsigned long flags = readOnly ? MS_RDONLY : 0;
  if (mount("velmora-test", folder.toLocal8Bit().constData(), "tmpfs", flags, options.constData()) != 0) {
    why = QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  return true;
}

}  // namespace velmora::test
