// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVariant>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "terminal/terminal_text.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace velmora {
namespace {

constexpr char kFreqStart[] = "FreqStart";
constexpr char kFreqCurrent[] = "FreqCurrent";
constexpr char kFreqEnd[] = "FreqEnd";
constexpr char kFreqStep[] = "FreqStep";

// Below this much free space a failed write is put down to a full medium.
constexpr unsigned long long kNearlyFullBytes = 64 * 1024;

QString LockPathOf(const QString& path) { return path + QStringLiteral(".lock"); }

QString FilePathFor(const QString& applicationName) {
  const QString name = applicationName.isEmpty() ? QString::fromLatin1(SettingsStore::kDefaultApplicationName)
                                                 : applicationName;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
         QString::fromLatin1(SettingsStore::kCompanyKey) + QLatin1Char('/') + name + QStringLiteral(".conf");
}

void ReportOnStandardError(const QString& line) {
  // The line names paths from the environment (XDG_CONFIG_HOME): nothing in them may act on
  // the terminal.
  const QByteArray bytes = QByteArray::fromStdString(TerminalSafeText(line.toUtf8().toStdString())) + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
  std::fflush(stderr);
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
  if (S_ISCHR(mode)) return QStringLiteral("a character device");
  if (S_ISBLK(mode)) return QStringLiteral("a block device");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("something other than a file");
}

// An owner on this machine whose process no longer runs. An owner elsewhere cannot be asked.
bool OwnerIsGone(qint64 pid, const QString& hostName) {
  if (pid <= 0) return true;
  if (!hostName.isEmpty() && hostName != QSysInfo::machineHostName()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The file's identity on its medium; a save replaces the file, so it changes with every write.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return std::make_pair(info.st_dev, info.st_ino);
}

}  // namespace

StoredFields DefaultFields() {
  return StoredFields{QStringLiteral("433000"), QStringLiteral("433000"), QStringLiteral("433200"),
                      QStringLiteral("1")};
}

std::optional<QString> CheckSettingsPath(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
    const int error = errno;
    // Absent, a link to nothing, or no folder to hold it: there is nothing to read, and a write
    // makes a new file as it always did (or fails and says why).
    if (error == ENOENT || error == ENOTDIR) return std::nullopt;
    return QStringLiteral("cannot be looked at (%1)").arg(SystemError(error));
  }
  if (!S_ISREG(info.st_mode)) return QStringLiteral("is ") + KindOf(info.st_mode) + QStringLiteral(", not a regular file");
  if (info.st_size > kMaxSettingsFileBytes) {
    return QStringLiteral("is %1 bytes, more than a settings file holds (at most %2)")
        .arg(static_cast<qint64>(info.st_size))
        .arg(kMaxSettingsFileBytes);
  }
  return std::nullopt;
}

LockProbe ProbeSettingsLock(const QString& lockPath, int waitMs) {
  QLockFile lock(lockPath);
  if (lock.tryLock(waitMs)) {
    // Released at once: QSettings takes this lock itself and would wait on our own hold.
    lock.unlock();
    return LockProbe{true, {}};
  }
  if (lock.error() != QLockFile::LockFailedError) return LockProbe{false, DescribeWriteFailure(lockPath)};

  qint64 pid = 0;
  QString hostName;
  QString owner;
  const bool known = lock.getLockInfo(&pid, &hostName, &owner);
  // Empty or unreadable owner information is what a crash halfway through taking the lock
  // leaves; QLockFile would wait for it to age for half a minute, or for ever while something
  // keeps touching it.
  if (!known || OwnerIsGone(pid, hostName)) {
    if (lock.removeStaleLockFile() && lock.tryLock(0)) {
      lock.unlock();
      return LockProbe{true, {}};
    }
  }
  if (!known) return LockProbe{false, QStringLiteral("%1 is held and cannot be freed").arg(lockPath)};
  QString holder = QStringLiteral("pid %1").arg(pid);
  if (!owner.isEmpty()) holder = owner + QLatin1Char(' ') + holder;
  if (!hostName.isEmpty() && hostName != QSysInfo::machineHostName())
    holder += QStringLiteral(" on ") + hostName;
  return LockProbe{false, QStringLiteral("another running program (%1) has held %2 for more than %3 ms")
                              .arg(holder, lockPath)
                              .arg(waitMs)};
}

QString DescribeWriteFailure(const QString& path) {
  // The nearest folder on the way that exists; a file standing where a folder should be stops
  // the search.
  QString folder = QFileInfo(path).absolutePath();
  struct stat info {};
  while (::stat(QFile::encodeName(folder).constData(), &info) != 0) {
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent == folder) return QStringLiteral("the reason is not known");
    folder = parent;
  }
  if (!S_ISDIR(info.st_mode)) {
    const QString kind = S_ISREG(info.st_mode) ? QStringLiteral("a file") : KindOf(info.st_mode);
    return QStringLiteral("%1 is %2, not a folder").arg(folder, kind);
  }
  const QByteArray encodedFolder = QFile::encodeName(folder);
  struct statvfs medium {};
  if (::statvfs(encodedFolder.constData(), &medium) == 0) {
    const unsigned long long freeBytes =
        static_cast<unsigned long long>(medium.f_bavail) * static_cast<unsigned long long>(medium.f_frsize);
    if ((medium.f_flag & ST_RDONLY) != 0) return QStringLiteral("the medium holding %1 is read-only").arg(folder);
    if (freeBytes < kNearlyFullBytes)
      return QStringLiteral("the medium holding %1 is full (%2 bytes free)").arg(folder).arg(freeBytes);
    if (medium.f_files > 0 && medium.f_favail == 0)
      return QStringLiteral("the medium holding %1 has no free inodes").arg(folder);
  }
  if (::access(encodedFolder.constData(), W_OK | X_OK) != 0) {
    return QStringLiteral("no permission to write in %1 (mode %2, owner %3)")
        .arg(folder)
        .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))
        .arg(info.st_uid);
  }
  if (folder == QFileInfo(path).absolutePath() && ::access(QFile::encodeName(path).constData(), W_OK) != 0 &&
      errno != ENOENT) {
    return QStringLiteral("no permission to write %1 (%2)").arg(path, SystemError(errno));
  }
  return QStringLiteral("the reason is not known");
}

SettingsStore::SettingsStore(const QString& applicationName, Reporter report)
    : m_path(FilePathFor(applicationName)),
      m_report(report ? std::move(report) : Reporter(&ReportOnStandardError)) {}

SettingsStore::SettingsStore(IniFile file, Reporter report)
    : m_path(std::move(file.path)), m_report(report ? std::move(report) : Reporter(&ReportOnStandardError)) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::Location() const { return m_path; }

void SettingsStore::Report(const QString& line) {
  if (line == m_lastReport) return;
  m_lastReport = line;
  m_report(line);
}

QSettings* SettingsStore::CheckedSettings(const QString& refusal) {
  if (const std::optional<QString> why = CheckSettingsPath(m_path)) {
    Report(refusal + QStringLiteral("it ") + *why);
    return nullptr;
  }
  const QString lockPath = LockPathOf(m_path);
  if (const std::optional<QString> why = CheckSettingsPath(lockPath)) {
    Report(refusal + QStringLiteral("its lock %1 ").arg(lockPath) + *why);
    return nullptr;
  }
  // Built only now: its constructor reads the file. The explicit path keeps QSettings from
  // opening any other file.
  if (!m_settings) m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
  return m_settings.get();
}

QHash<QString, QString> SettingsStore::ReadTexts(const QString& section, const QStringList& names,
                                                 bool joinLists) {
  // The store's folder comes into being on the first read, before anything is written.
  QDir().mkpath(QFileInfo(m_path).absolutePath());

  QHash<QString, QString> texts;
  QSettings* settings =
      CheckedSettings(QStringLiteral("velmora: not reading the settings from %1: ").arg(Location()));
  if (settings == nullptr) return texts;
  settings->beginGroup(section);
  for (const QString& name : names) {
    const QVariant value = settings->value(name);
    // Only a text is a field's value; anything else in a hand-edited file (a list made of
    // unquoted commas, a byte array) counts as unreadable.
    if (value.typeId() == QMetaType::QString) texts.insert(name, value.toString());
    else if (joinLists && value.typeId() == QMetaType::QStringList)
      texts.insert(name, value.toStringList().join(QLatin1Char(',')));
  }
  settings->endGroup();
  return texts;
}

bool SettingsStore::WriteTexts(const QString& section, const QList<NamedText>& values) {
  const QString notSaved = QStringLiteral("velmora: the settings were not saved to %1: ").arg(Location());
  // The folder is made here so that the lock can be probed in it (QSettings would make it too).
  QDir().mkpath(QFileInfo(m_path).absolutePath());
  QSettings* settings = CheckedSettings(notSaved);
  if (settings == nullptr) return false;
  const LockProbe probe = ProbeSettingsLock(LockPathOf(m_path));
  if (!probe.free) {
    Report(notSaved + probe.reason);
    return false;
  }
  const auto before = FileIdentity(m_path);

  settings->beginGroup(section);
  for (const NamedText& value : values) settings->setValue(value.first, value.second);
  settings->endGroup();
  settings->sync();

  // A save writes a new file and renames it over the old one; a damaged file read earlier
  // leaves its FormatError in status(), so the file's identity tells whether it happened.
  const auto after = FileIdentity(m_path);
  if (settings->status() != QSettings::AccessError && after && after != before) return true;
  Report(notSaved + DescribeWriteFailure(m_path));
  return false;
}

StoredFields SettingsStore::Read(const StoredFields& fallback) {
  const QHash<QString, QString> texts = ReadTexts(
      QString::fromLatin1(kSection), {QString::fromLatin1(kFreqStart), QString::fromLatin1(kFreqCurrent),
                                      QString::fromLatin1(kFreqEnd), QString::fromLatin1(kFreqStep)});
  return StoredFields{texts.value(QString::fromLatin1(kFreqStart), fallback.start),
                      texts.value(QString::fromLatin1(kFreqCurrent), fallback.current),
                      texts.value(QString::fromLatin1(kFreqEnd), fallback.end),
                      texts.value(QString::fromLatin1(kFreqStep), fallback.step)};
}

bool SettingsStore::Write(const StoredFields& fields) {
  return WriteTexts(QString::fromLatin1(kSection), {{QString::fromLatin1(kFreqStart), fields.start},
                                                    {QString::fromLatin1(kFreqCurrent), fields.current},
                                                    {QString::fromLatin1(kFreqEnd), fields.end},
                                                    {QString::fromLatin1(kFreqStep), fields.step}});
}

}  // namespace velmora
