// SPDX-License-Identifier: GPL-3.0-or-later
#include "hits/hits_file_target.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "terminal/terminal_text.h"
#include "writer/file_writer.h"

namespace velmora {
namespace {

constexpr int kOpenFlags = O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

std::string ErrnoText(int error) {
  char buffer[256];
  // The GNU strerror_r returns its text, which need not be in `buffer`.
  return strerror_r(error, buffer, sizeof buffer);
}

std::string NotAFileReason(mode_t mode) {
  const char* kind = "not a file";
  if (S_ISDIR(mode)) kind = "a directory";
  else if (S_ISCHR(mode)) kind = "a character device";
  else if (S_ISBLK(mode)) kind = "a block device";
  else if (S_ISSOCK(mode)) kind = "a socket";
  return std::string(kind) + ", not a regular file or a pipe";
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void Close(int fd) {
  // Linux closes the descriptor even when close() is interrupted.
  ::close(fd);
}

// How long the rest of a line cut short by a full pipe may wait for its reader.
constexpr int kPipeRestWaitMs = 1000;

// The longest first line looked at for a header; a longer one is no header of ours.
constexpr std::size_t kLongestHeader = 64 * 1024;

std::string Joined(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ',';
    row += fields[i];
  }
  return row;
}

// The names a header line gives, unquoted and trimmed.
std::vector<std::string> HeaderNames(const std::string& line) {
  std::vector<std::string> names;
  std::string name;
  bool quoted = false;
  const auto finish = [&names, &name] {
    const std::size_t first = name.find_first_not_of(" \t\r");
    const std::size_t last = name.find_last_not_of(" \t\r");
    names.push_back(first == std::string::npos ? std::string() : name.substr(first, last - first + 1));
    name.clear();
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        name += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        name += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      finish();
    } else {
      name += c;
    }
  }
  finish();
  return names;
}

}  // namespace

HitsFileTarget::HitsFileTarget(std::string path, std::ostream& messages, std::vector<std::string> columns,
                               std::string subject)
    : m_path(std::move(path)),
      m_messages(messages),
      m_columns(std::move(columns)),
      m_header(Joined(m_columns)),
      m_subject(std::move(subject)) {}

HitsFileTarget::~HitsFileTarget() {
  if (m_pipe >= 0) Close(m_pipe);
}

bool HitsFileTarget::SetWritable(bool writable, const std::string& reason) {
  if (m_writable && !writable) {
    m_messages << "velmora: " << m_subject << " not writable: " << TerminalSafeText(m_path) << " (" << reason << ")\n";
    m_messages.flush();
  }
  const bool changed = writable != m_writable;
  m_writable = writable;
  if (changed && m_writableChanged) m_writableChanged(writable);
  return writable;
}

bool HitsFileTarget::Check() {
  if (m_pipe >= 0) return SetWritable(true);
  struct stat status {};
  if (::stat(m_path.c_str(), &status) != 0) {
    const int error = errno;
    if (error != ENOENT) return SetWritable(false, ErrnoText(error));
    // Nothing there yet: the folder must take a new file.
    if (::access(FolderOf(m_path).c_str(), W_OK | X_OK) != 0) return SetWritable(false, ErrnoText(errno));
    return SetWritable(true);
  }
  if (S_ISFIFO(status.st_mode)) {
    int fd = -1;
    if (Open(fd) == Opened::Refused) return false;  // a pipe that opens stays open for the run
    return SetWritable(true);
  }
  if (!S_ISREG(status.st_mode)) return SetWritable(false, NotAFileReason(status.st_mode));
  const int fd = ::open(m_path.c_str(), O_WRONLY | kOpenFlags);
  if (fd < 0) return SetWritable(false, ErrnoText(errno));
  Close(fd);
  return SetWritable(true);
}

HitsFileTarget::Opened HitsFileTarget::Open(int& fd) {
  if (m_pipe >= 0) {
    fd = m_pipe;
    return Opened::Pipe;
  }
  // Looked at before opening, so a device node is never opened at all.
  struct stat status {};
  const bool exists = ::stat(m_path.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) {
    SetWritable(false, NotAFileReason(status.st_mode));
    return Opened::Refused;
  }
  // A file is opened for reading too, to see its last byte; a FIFO for writing only, so that
  // this program never counts as its reader.
  const bool fifo = exists && S_ISFIFO(status.st_mode);
  fd = ::open(m_path.c_str(), (fifo ? O_WRONLY : O_RDWR | O_CREAT) | kOpenFlags, 0666);
  if (fd < 0) {
    const int error = errno;
    SetWritable(false, error == ENXIO && fifo ? std::string("no program reads the FIFO") : ErrnoText(error));
    return Opened::Refused;
  }
  // What was opened is what counts: the path may have changed since it was looked at.
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    Close(fd);
    SetWritable(false, ErrnoText(error));
    return Opened::Refused;
  }
  if (S_ISREG(status.st_mode)) return Opened::File;
  if (S_ISFIFO(status.st_mode) && fifo) {
    // Kept for the run: opened and closed per line, a reader such as `cat FIFO` would see the
    // end of its input after the first hit.
    m_pipe = fd;
    m_pipeHeaderWritten = false;
    return Opened::Pipe;
  }
  Close(fd);
  // A FIFO put where the file was after the look was opened for reading too, as this
  // program's own: left alone until the next append looks again.
  SetWritable(false, S_ISFIFO(status.st_mode) ? std::string("a FIFO appeared while it was opened")
                                              : NotAFileReason(status.st_mode));
  return Opened::Refused;
}

bool HitsFileTarget::Append(const std::vector<std::string>& fields) {
  // A file replaced while its lock was awaited (the kept hits cut to their newest) is opened
  // anew: a line written to the old one would be lost with it.
  for (int attempt = 0;; ++attempt) {
    int fd = -1;
    switch (Open(fd)) {
      case Opened::Refused:
        return false;
      case Opened::Pipe:
        return AppendToPipe(fields);
      case Opened::File:
        break;
    }
    bool replaced = false;
    const bool appended = AppendToFile(fd, fields, attempt < 3 ? &replaced : nullptr);
    if (!replaced) return appended;
  }
}

std::string HitsFileTarget::RowForFile(int fd, const std::vector<std::string>& fields) const {
  std::string first(kLongestHeader, '\0');
  const ssize_t n = ::pread(fd, first.data(), first.size(), 0);
  const std::size_t end = n > 0 ? first.find('\n') : std::string::npos;
  if (end == std::string::npos || end >= static_cast<std::size_t>(n)) return Joined(fields);
  first.resize(end);
  if (first == m_header) return Joined(fields);
  const std::vector<std::string> names = HeaderNames(first);
  std::vector<std::string> row(names.size());
  bool shared = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t c = 0; c < m_columns.size() && c < fields.size(); ++c) {
      if (names[i] != m_columns[c]) continue;
      row[i] = fields[c];
      shared = true;
      break;
    }
  }
  return shared ? Joined(row) : Joined(fields);
}

bool HitsFileTarget::AppendToFile(int fd, const std::vector<std::string>& fields, bool* replaced) {
  // Every instance appending to this file takes the same lock, so the size seen here is the
  // size the write lands at. A file system without locks still gets the line.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    Close(fd);
    return SetWritable(false, ErrnoText(error));
  }
  struct stat named {};
  if (replaced != nullptr && ::stat(m_path.c_str(), &named) == 0 &&
      (named.st_ino != status.st_ino || named.st_dev != status.st_dev)) {
    *replaced = true;
    Close(fd);
    return false;
  }
  const off_t oldSize = status.st_size;
  std::string text;
  if (oldSize == 0) {
    text = m_header + '\n' + Joined(fields);
  } else {
    char last = '\n';
    if (::pread(fd, &last, 1, oldSize - 1) == 1 && last != '\n') text = "\n";
    text += RowForFile(fd, fields);
  }
  text += '\n';
  std::size_t written = 0;
  int error = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // Part of a line is worse than none: the next line would be glued to it.
  if (error != 0 && written > 0 && ::ftruncate(fd, oldSize) != 0) {
    // Nothing more can be done for the file; the reason below is the write's.
  }
  Close(fd);  // and the lock with it
  return SetWritable(error == 0, ErrnoText(error));
}

bool HitsFileTarget::AppendToPipe(const std::vector<std::string>& fields) {
  std::string text;
  if (!m_pipeHeaderWritten) text = m_header + '\n';
  text += Joined(fields);
  text += '\n';
  ssize_t n = -1;
  do {
    n = ::write(m_pipe, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  int error = n < 0 ? errno : 0;
  if (n >= 0 && static_cast<std::size_t>(n) < text.size()) {
    // Only a line longer than PIPE_BUF (a long channel name) goes in part; its rest must follow
    // before anything else, or the reader would get it glued to the next line. A reader that
    // takes nothing more for a while is left with the pipe closed, so it sees the end.
    std::size_t written = static_cast<std::size_t>(n);
    while (written < text.size()) {
      pollfd ready{m_pipe, POLLOUT, 0};
      const int polled = ::poll(&ready, 1, kPipeRestWaitMs);
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) {
        error = polled == 0 ? ETIMEDOUT : errno;
        break;
      }
      const ssize_t more = ::write(m_pipe, text.data() + written, text.size() - written);
      if (more < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (more < 0) {
        error = errno;
        break;
      }
      written += static_cast<std::size_t>(more);
    }
  }
  if (error == 0) {
    m_pipeHeaderWritten = true;
    return SetWritable(true);
  }
  if ((error == EAGAIN || error == EWOULDBLOCK) && n < 0) {
    if (!m_saidPipeFull) {
      m_saidPipeFull = true;
      m_messages << "velmora: hits pipe full, a hit was dropped: " << TerminalSafeText(m_path)
                 << " (hits are dropped while its reader does not keep up)\n";
      m_messages.flush();
    }
    return SetWritable(true);
  }
  if (error == EPIPE) ConsumePendingSigpipe();
  // The reader has gone: the path may name a new one at the next append.
  Close(m_pipe);
  m_pipe = -1;
  m_pipeHeaderWritten = false;
  const std::string reason = error == EPIPE       ? std::string("the program reading the pipe has ended")
                             : error == ETIMEDOUT ? std::string("its reader took no more of a long line")
                                                  : ErrnoText(error);
  return SetWritable(false, reason);
}

}  // namespace velmora
