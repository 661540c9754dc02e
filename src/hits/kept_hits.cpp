// SPDX-License-Identifier: GPL-3.0-or-later
#include "hits/kept_hits.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "hits/hit_csv_columns.h"
#include "hits/hits_file_target.h"
#include "terminal/terminal_text.h"
#include "writer/file_writer.h"

namespace velmora {
namespace {

// Keeps finished hits in a CSV file across runs. KeptHitsFile lives on the window's thread and
// posts the file work to the writer: Start reads the earlier hits, Append adds one row through the
// shared HitsFileTarget, and a clear truncates the file. ReadKeptHits turns the text into records,
// maps the header's names to positions and parses each row into a Hit, holding the file lock from
// before the read until after a possible cut. Results return through m_replies, and m_clears tells
// a reading that a clear has overtaken it.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

std::string ErrnoText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

// The CSV records of `text` (a line break inside quotes belongs to its record), without their
// line ends.
std::vector<std::string> Records(const std::string& text) {
  // Text that is not empty yields at least one record, which ReadKeptHits needs to take a header
  // off the front. A blank line becomes an empty record and so counts as a row.
  std::vector<std::string> records;
  std::string record;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;  // a doubled quote turns it twice: no change
    if (c == '\n' && !quoted) {
      if (!record.empty() && record.back() == '\r') record.pop_back();
      records.push_back(std::move(record));
      record.clear();
      continue;
    }
    record += c;
  }
  // The last line may lack its line end; it is a record all the same.
  if (!record.empty()) records.push_back(std::move(record));
  return records;
}

// The fields of one record, unquoted.
std::vector<QString> Fields(const std::string& record) {
  // For example, the record "a ""b"", c",5 gives the two fields a "b", c and 5. An empty record
  // gives one empty field, and spaces are kept, so callers trim where they need to.
  std::vector<QString> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const char c = record[i];
    if (quoted) {
      if (c == '"' && i + 1 < record.size() && record[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(QString::fromUtf8(field));
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(QString::fromUtf8(field));
  return fields;
}

// Keeps the offset from UTC beside the instant, so the time can be shown as it was written. On
// failure `time` is left untouched.
bool ReadTime(const QString& text, LocalTimestamp& time) {
  const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODate);
  if (!parsed.isValid()) return false;
  time = LocalTimestamp{parsed.toMSecsSinceEpoch(), parsed.offsetFromUtc()};
  return true;
}

// "2.3" (tenths, as 100 ms blocks give) or "2.35" (hundredths, the shorter step times) as the
// hit's duration, so it shows again with its own decimals.
bool ReadSeconds(const QString& text, Hit& hit) {
  const QString trimmed = text.trimmed();
  const qsizetype dot = trimmed.indexOf(QLatin1Char('.'));
  const qsizetype decimals = dot < 0 ? 0 : trimmed.size() - dot - 1;
  bool ok = false;
  const double seconds = trimmed.toDouble(&ok);
  // The upper bound keeps the product below at 1e12 milliseconds or less, well within 64 bits.
  if (!ok || seconds < 0 || seconds > 1e9 || decimals > 2) return false;
  const auto milliseconds = static_cast<std::int64_t>(seconds * 1000 + 0.5);
  // "2.35" becomes 2350 ms, so 235 blocks of 10 ms; "2.3" becomes 2300 ms, so 23 blocks of 100 ms;
  // "12", with no decimals, becomes 120 blocks of 100 ms. A time of zero still counts as one
  // block.
  hit.blockMs = decimals == 2 ? 10 : 100;
  hit.blocks = std::max<std::int64_t>(milliseconds / hit.blockMs, 1);
  return true;
}

// Where each column the kept file's header names sits; -1 for a column it lacks.
struct ColumnPlaces {
  int began = -1, frequency = -1, peak = -1, seconds = -1, channel = -1, run = -1;
};

ColumnPlaces PlacesIn(const std::vector<QString>& header) {
  ColumnPlaces places;
  for (int i = 0; i < static_cast<int>(header.size()); ++i) {
    const QString name = header[static_cast<std::size_t>(i)].trimmed();
    int* place = name == QLatin1String("began")           ? &places.began
                 : name == QLatin1String("frequency_khz") ? &places.frequency
                 : name == QLatin1String("peak")          ? &places.peak
                 : name == QLatin1String("seconds")       ? &places.seconds
                 : name == QLatin1String("channel")       ? &places.channel
                 : name == QLatin1String(kKeptHitsRunColumn) ? &places.run
                                                             : nullptr;
    // The first column of a name wins: began,peak,began puts began at 0. Unknown names are passed
    // over, so the columns may come in any order with others between them.
    if (place != nullptr && *place < 0) *place = i;
  }
  return places;
}

bool ReadHit(const std::vector<QString>& fields, const ColumnPlaces& at, Hit& hit) {
  const auto field = [&fields](int place) {
    // A missing column or a row too short reads as empty text, which then fails the number and
    // time checks below instead of reading out of bounds.
    return place >= 0 && place < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(place)] : QString();
  };
  bool frequencyOk = false, peakOk = false;
  hit.frequencyKHz = field(at.frequency).trimmed().toInt(&frequencyOk);
  hit.peak = field(at.peak).trimmed().toInt(&peakOk);
  // The hit may be partly filled when this refuses the row, so the caller must drop it.
  if (!ReadTime(field(at.began), hit.began) || !frequencyOk || !peakOk || !ReadSeconds(field(at.seconds), hit))
    return false;
  hit.channel = field(at.channel);
  // A row without its run (or an unreadable one) still shows, as of an unknown earlier run.
  if (!ReadTime(field(at.run), hit.run)) hit.run = LocalTimestamp{};
  hit.ongoing = false;
  return true;
}

// Replaces the file held open (and locked) as `fd` by `text`: a new file beside it, renamed
// over it, so a crash leaves one or the other whole.
bool ReplaceKept(const std::string& path, int fd, const std::string& text) {
  // The part file sits in the same folder because rename() replaces a file in one step only within
  // one file system. The new file is another inode: an append waiting on the old one's lock sees
  // that in HitsFileTarget::AppendToFile and opens the path again.
  const std::string part = path + ".cut";
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  // O_TRUNC empties a part file left by an interrupted cut, O_NOFOLLOW refuses a symbolic link in
  // its place, and a newly made file takes the old one's permission bits, less the umask.
  const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
                         status.st_mode & 07777);
  if (out < 0) return false;
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(out, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Synced before the rename, or a crash could leave the path naming a file whose rows never
  // reached the disk.
  const bool whole = written == text.size() && ::fsync(out) == 0;
  ::close(out);
  if (!whole || ::rename(part.c_str(), path.c_str()) != 0) {
    ::unlink(part.c_str());
    return false;
  }
  return true;
}

}  // namespace

QString KeptHitsPath(const QString& programFileName) {
  const QString program = programFileName.isEmpty() ? QStringLiteral("velmora") : programFileName;
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // An unset variable reads as empty, which is not absolute either, so it takes the same default.
  if (!QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QLatin1Char('/') + program + QStringLiteral("/hits.csv");
}

std::vector<std::string> KeptHitsColumnNames() {
  std::vector<std::string> names = HitCsvColumnNames();
  names.emplace_back(kKeptHitsRunColumn);
  return names;
}

std::vector<std::string> KeptHitsFields(const Hit& hit) {
  std::vector<std::string> fields = HitCsvFields(hit);
  // The run goes last, as in KeptHitsColumnNames: HitsFileTarget pairs fields with columns by
  // position alone.
  fields.push_back(CsvField(Iso8601Text(hit.run)).toUtf8().toStdString());
  return fields;
}

KeptHitsReading ReadKeptHits(const std::string& path, std::size_t cap) {
  KeptHitsReading reading;
  // Looked at first: a device or a FIFO is not even opened.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) reading.trouble = ErrnoText(errno);
    return reading;
  }
  if (!S_ISREG(status.st_mode)) {
    reading.trouble = "not a regular file";
    return reading;
  }
  const int fd = ::open(path.c_str(), kReadFlags);
  if (fd < 0) {
    reading.trouble = ErrnoText(errno);
    return reading;
  }
  // Appends of other instances wait while the file is read and perhaps cut.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::string text;
  // Checked again on the descriptor, since the path may have come to name something else after the
  // first look.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        reading.trouble = ErrnoText(errno);
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
  } else {
    reading.trouble = "not a regular file";
  }
  // A read that failed midway must stop here: cutting from partial text would lose the rows not
  // read. Empty text has no header, and the row count below would wrap around.
  if (!reading.trouble.empty() || text.empty()) {
    ::close(fd);
    return reading;
  }
  const std::vector<std::string> records = Records(text);
  const std::size_t rows = records.size() - 1;  // the first is the header
  // With 12 rows and a cap of 10, `first` is 3: records 1 and 2 are skipped and cutOff becomes 2.
  // A cap of 0 puts `first` past the end, so no row is read.
  const std::size_t first = rows > cap ? 1 + rows - cap : 1;
  if (first > 1) {
    // The header is carried over, since appends and later readings find their columns by it.
    std::string kept = records.front() + '\n';
    for (std::size_t i = first; i < records.size(); ++i) kept += records[i] + '\n';
    // Not cut, it is read all the same; the next start tries again.
    if (ReplaceKept(path, fd, kept)) reading.cutOff = first - 1;
  }
  ::close(fd);  // and the lock with it

  const ColumnPlaces places = PlacesIn(Fields(records.front()));
  reading.hits.reserve(records.size() - first);
  for (std::size_t i = first; i < records.size(); ++i) {
    Hit hit;
    if (ReadHit(Fields(records[i]), places, hit)) reading.hits.push_back(std::move(hit));
    else ++reading.notUnderstood;
  }
  return reading;
}

bool ClearKeptHits(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return errno == ENOENT;
  if (!S_ISREG(status.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Truncated in place, not removed, so an append waiting for the lock finds size 0 in the same
  // file and writes the header anew.
  const bool cleared = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(fd, 0) == 0;
  ::close(fd);
  return cleared;
}

KeptHitsFile::KeptHitsFile(QString path, std::ostream& messages, FileWriter& writer, std::size_t cap)
    : m_path(std::move(path)),
      m_messages(messages),
      m_writer(writer),
      m_cap(cap),
      m_target(std::make_shared<HitsFileTarget>(QFile::encodeName(m_path).toStdString(), messages,
                                                KeptHitsColumnNames(), "kept hits file")) {
  // The target calls this on the thread that uses it, the writer's, so the news is posted back
  // instead of touching this object's state there.
  m_target->SetWritableChanged([this, link = m_replies.Link()](bool writable) {
    link->Post([this, writable] { OnWritableHeard(writable); });
  });
}

// Tasks already posted to the writer can still run: they hold their own share of the target and
// copies of the path or hit, and use `this` only inside replies.
KeptHitsFile::~KeptHitsFile() = default;

void KeptHitsFile::Start(std::function<void(std::vector<Hit>)> earlier) {
  if (m_started) return;
  m_started = true;
  const std::string path = QFile::encodeName(m_path).toStdString();
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // Remembered now and compared when the reply arrives: 0 here and 1 by then means a clear came
  // between, and the hits read are dropped without calling `earlier`.
  const int clears = m_clears;
  m_writer.Post([target = m_target, path, folder, cap = m_cap, &messages = m_messages, link = m_replies.Link(),
                 clears, this, earlier = std::move(earlier)] {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);  // what is wrong, Check says
    // Checked before reading, so a file that cannot be written is reported once, by the target,
    // and the reading's own trouble is then left unsaid.
    const bool writable = target->Check();
    KeptHitsReading reading = ReadKeptHits(path, cap);
    const std::string shown = TerminalSafeText(path);
    // A file that cannot be written has been said already, usually for the same reason.
    if (!reading.trouble.empty() && writable)
      messages << "velmora: kept hits file not read: " << shown << " (" << reading.trouble << ")\n";
    if (reading.notUnderstood > 0)
      messages << "velmora: kept hits file " << shown << ": " << reading.notUnderstood
               << (reading.notUnderstood == 1 ? " row" : " rows") << " not understood, left in the file\n";
    messages.flush();
    // Shared so that copying the reply does not copy the hits, and so that its const lambda can
    // still move them out.
    auto hits = std::make_shared<std::vector<Hit>>(std::move(reading.hits));
    link->Post([this, clears, hits, earlier] {
      if (clears == m_clears) earlier(std::move(*hits));
    });
  });
}

// The hit is copied into the task because the caller's reference may not last until the writer
// runs it. A failure comes back through the target's callback, not from here.
void KeptHitsFile::Append(const Hit& hit) {
  // Made on the writer's thread, after the hit's recording has been finished there.
  m_writer.Post([target = m_target, hit] { target->Append(KeptHitsFields(hit)); });
}

void KeptHitsFile::OnFinishedHitsCleared() {
  // Counted at once on this thread, so a reading still on its way is already out of date before
  // the file itself is emptied.
  ++m_clears;
  m_writer.Post([path = QFile::encodeName(m_path).toStdString()] { ClearKeptHits(path); });
}

void KeptHitsFile::OnWritableHeard(bool writable) {
  // This flag is the window thread's own copy of the target's state, so Writable() can be read
  // here without a lock.
  if (writable == m_writable) return;
  m_writable = writable;
  if (m_writableChanged) m_writableChanged(writable);
}

}  // namespace velmora
