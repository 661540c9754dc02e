// SPDX-License-Identifier: GPL-3.0-or-later
#include "channels/channel_list_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

// Reads, writes, creates, renames and removes channel list files through blocking system calls,
// keeping no state between calls. The path is looked at before a list is read or changed, and what
// is found there decides whether the work goes on or ends in one line of text naming the file.
// Reading hands that line back in the messages of its result, while the functions returning an
// optional string use an empty optional for success. The file's bytes become channels in
// ParseChannelList, and channels become bytes in ChannelListText. Creating is writing with a
// stricter check in front.
QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Each phrase carries its own article because callers put it straight after "it is ": a FIFO gives
// "it is a FIFO, not a regular file". The plain "a file" answer is needed by
// MakeChannelListFolder, where a regular file stands in the folder's way.
QString KindOf(mode_t mode) {
  if (S_ISREG(mode)) return QStringLiteral("a file");
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
  if (S_ISCHR(mode)) return QStringLiteral("a character device");
  if (S_ISBLK(mode)) return QStringLiteral("a block device");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("something other than a file");
}

QString NotRegular(mode_t mode) { return QStringLiteral("it is ") + KindOf(mode) + QStringLiteral(", not a regular file"); }

QString TooLarge(qint64 bytes) {
  return QStringLiteral("it is %1 bytes, more than a channel list holds (at most %2)").arg(bytes).arg(kMaxChannelListBytes);
}

ChannelListReading NotRead(const QString& path, const QString& why) {
  ChannelListReading refused;
  refused.messages.append(QStringLiteral("velmora: channel list %1 not read: %2").arg(path, why));
  return refused;
}

// Owns one open descriptor, so every early return in ReadChannelList closes it. Copying is deleted
// because two owners would close the same number twice. A negative number from a failed open may
// be held and is not closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

}  // namespace

QString ChannelListFolder(const QString& programFileName) {
  const QString program = programFileName.isEmpty() ? QStringLiteral("velmora") : programFileName;
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + program +
         QStringLiteral("/channels");
}

std::optional<QString> MakeChannelListFolder(const QString& programFileName) {
  const QString folder = ChannelListFolder(programFileName);
  const QByteArray encoded = QFile::encodeName(folder);
  std::error_code error;
  // The error_code overload reports failure instead of throwing. Its outcome does not settle
  // success: the stat below does, so a folder already there, or a link to one, counts as made.
  std::filesystem::create_directories(std::filesystem::path(encoded.toStdString()), error);
  struct stat info {};
  if (::stat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode)) return std::nullopt;
  QString why;
  // Tells something else standing at the path from nothing reachable there; only in the second
  // case is the error from create_directories given as the reason.
  if (::stat(encoded.constData(), &info) == 0)
    why = QStringLiteral("it is ") + KindOf(info.st_mode) + QStringLiteral(", not a folder");
  else
    why = QString::fromStdString(error ? error.message() : std::string("the reason is not known"));
  return QStringLiteral("velmora: the channel list folder %1 cannot be made: %2").arg(folder, why);
}

ChannelListReading ReadChannelList(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  // Looked at before it is opened: opening a device can do something by itself.
  struct stat info {};
  if (::stat(encoded.constData(), &info) != 0) {
    // Copied at once, since later calls may overwrite errno. ENOTDIR means a part of the path
    // above the file is not a folder, so the file cannot exist either.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return NotRead(path, QStringLiteral("it does not exist"));
    return NotRead(path, QStringLiteral("it cannot be looked at (%1)").arg(SystemError(error)));
  }
  if (!S_ISREG(info.st_mode)) return NotRead(path, NotRegular(info.st_mode));
  if (info.st_size > kMaxChannelListBytes) return NotRead(path, TooLarge(info.st_size));

  // Without waiting, and looked at again once open: the path may have changed meanwhile.
  const Descriptor file(::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) return NotRead(path, QStringLiteral("it cannot be opened (%1)").arg(SystemError(errno)));
  // Asks about the open descriptor, not the path, so swapping the file at the path can no longer
  // change the answer.
  if (::fstat(file.Get(), &info) != 0) return NotRead(path, QStringLiteral("it cannot be looked at (%1)").arg(SystemError(errno)));
  if (!S_ISREG(info.st_mode)) return NotRead(path, NotRegular(info.st_mode));

  // One byte more than a list may hold shows a file that grew past the limit since.
  QByteArray text(kMaxChannelListBytes + 1, Qt::Uninitialized);
  qsizetype size = 0;
  // A read may return fewer bytes than asked for, so each pass continues at `size` until the file
  // ends or the buffer is full. A file of exactly kMaxChannelListBytes leaves one byte free, and
  // the next read returns 0.
  while (size < text.size()) {
    const ssize_t got = ::read(file.Get(), text.data() + size, static_cast<std::size_t>(text.size() - size));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return NotRead(path, QStringLiteral("it cannot be read (%1)").arg(SystemError(errno)));
    if (got == 0) break;
    size += got;
  }
  // Reading stops at one byte over the limit, so the message gives that number even when the file
  // has grown further.
  if (size > kMaxChannelListBytes) return NotRead(path, TooLarge(size));
  // The buffer began uninitialized; without this the parser would also get the bytes that were
  // never filled.
  text.truncate(size);
  return ParseChannelList(text, path);
}

std::optional<QString> WriteChannelList(const QString& path, const QList<Channel>& channels,
                                        ChannelListFormat format) {
  const auto notSaved = [&path](const QString& why) {
    return QStringLiteral("velmora: channel list %1 not saved: %2").arg(path, why);
  };
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
    const int error = errno;
    // Nothing there yet (or a link to nothing): a new file is made.
    if (error != ENOENT && error != ENOTDIR)
      return notSaved(QStringLiteral("it cannot be looked at (%1)").arg(SystemError(error)));
  } else if (!S_ISREG(info.st_mode)) {
    return notSaved(NotRegular(info.st_mode));
  }
  if (channels.size() > kMaxChannels)
    return notSaved(QStringLiteral("%1 channels are more than a list holds (at most %2)").arg(channels.size()).arg(kMaxChannels));
  const QByteArray text = ChannelListText(channels, format);
  if (text.size() > kMaxChannelListBytes) return notSaved(TooLarge(text.size()));

  // A link is followed: the file it leads to gets the new list, the link stays.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return notSaved(file.errorString());
  // The text goes to a temporary file that replaces the list at commit. After a short write commit
  // is not reached, and the temporary file is dropped when `file` goes out of scope.
  if (file.write(text) != text.size() || !file.commit()) return notSaved(file.errorString());
  return std::nullopt;
}

QStringList ChannelListsIn(const QString& folder) {
  QStringList lists;
  const QDir dir(folder);
  // Name filters ignore case here, so "A.CSV" is listed too. Hidden files and dangling links are
  // left out.
  for (const QFileInfo& entry : dir.entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
    lists.append(entry.filePath());
  return lists;
}

namespace {

// Whether anything, a dangling link included, stands at `path`.
bool Taken(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

}  // namespace

// Taken does not follow links, whereas the stat in WriteChannelList does: a dangling link would
// pass there as a new file, so it has to be refused here.
std::optional<QString> CreateChannelList(const QString& path, const QList<Channel>& channels) {
  if (Taken(path))
    return QStringLiteral("velmora: channel list %1 not saved: there is a file of that name already").arg(path);
  return WriteChannelList(path, channels, ChannelListFormat::Own);
}

std::optional<QString> RenameChannelList(const QString& from, const QString& to) {
  const auto notRenamed = [&from](const QString& why) {
    return QStringLiteral("velmora: channel list %1 not renamed: %2").arg(from, why);
  };
  if (Taken(to)) return notRenamed(QStringLiteral("%1 is there already").arg(to));
  // QFile::rename refuses to replace what appeared at `to` meanwhile.
  QFile file(from);
  if (!file.rename(to)) return notRenamed(file.errorString());
  return std::nullopt;
}

std::optional<QString> RemoveChannelList(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  struct stat info {};
  if (::lstat(encoded.constData(), &info) != 0)
    return QStringLiteral("velmora: channel list %1 not removed: it does not exist").arg(path);
  // A link is accepted whatever it leads to, even a folder, because unlink removes only the link
  // itself.
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
    return QStringLiteral("velmora: channel list %1 not removed: %2").arg(path, NotRegular(info.st_mode));
  if (::unlink(encoded.constData()) != 0)
    return QStringLiteral("velmora: channel list %1 not removed: %2").arg(path, SystemError(errno));
  return std::nullopt;
}

}  // namespace velmora
