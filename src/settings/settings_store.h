// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The per-user store of the four frequency fields, kept from one run to the next.
//
// The store is one INI file (the syntax of QSettings' native format on Linux),
//   $XDG_CONFIG_HOME/Local AppWizard-Generated Applications/<name>.conf,
// opened on that path alone: no organisation-wide file and nothing under /etc/xdg is ever read,
// so a value missing here gives its fallback and nothing else. <name> is the program file's
// base name, "velmora" when that is empty.
//
// Texts are stored and given back exactly as typed: empty stays empty, anything else (any
// length, any characters) comes back unchanged.
//
// Checked access. Before every read and every write the file and its lock "<file>.lock" are
// looked at (CheckSettingsPath): each must be absent or, after following links, a regular file
// of at most kMaxSettingsFileBytes. Anything else (a FIFO, a device, a folder, a huge file) is
// left untouched: a read gives the fallbacks, a write keeps nothing, and one line on standard
// error names the path and why. Before a write the lock is probed (ProbeSettingsLock): a lock
// without a living owner is removed as stale, one that a running program keeps for more than
// kLockWaitMs means nothing is written (and a line says so). A write that fails anyway (read-only
// or full medium, a file where the folder should be) is reported in one line naming the file,
// with what can be found out about the folder (DescribeWriteFailure). A change between a check
// and Qt's own open of the file is not guarded against.
//
// More sections. ReadTexts and WriteTexts take the section and the names, and every section goes
// through the same checks: code that keeps its own section of this file (an "[Options]" section,
// say) gets the one SettingsStore of the run and calls ReadTexts/WriteTexts with its section
// name and its keys; it never builds a QSettings of its own on the path. The checks are free
// functions as well, for tools that look at the file without a store.
//
// One thread: the window's. The store owns its QSettings, which exists only once a check has
// passed (its constructor reads the file).

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QSettings;

namespace velmora {

// The four fields' texts.
struct StoredFields {
  QString start;    // "FreqStart"
  QString current;  // "FreqCurrent"
  QString end;      // "FreqEnd"
  QString step;     // "FreqStep"
};

// What a first run shows.
StoredFields DefaultFields();

// The largest settings file or lock file that is read; the program's own file is under 200
// bytes.
inline constexpr qint64 kMaxSettingsFileBytes = 1024 * 1024;

// How long a write waits for a lock that another running program holds.
inline constexpr int kLockWaitMs = 1000;

// Why `path` may not be read or written: nothing when it is absent (a link that leads nowhere,
// or a path through a file, counts as absent) or, after following links, a regular file of at
// most kMaxSettingsFileBytes; otherwise a short reason that follows "it" ("is a FIFO, not a
// regular file", "is 2097152 bytes, more than a settings file holds ..."). Opens nothing.
std::optional<QString> CheckSettingsPath(const QString& path);

// The outcome of probing a settings file's lock before a write.
struct LockProbe {
  bool free = false;  // the lock could be taken (and was released again) or was stale and removed
  QString reason;     // when not free: why, for the line on standard error
};

// Takes `lockPath` with a QLockFile of its own for at most `waitMs`, removing it first when it
// has no living owner (no or unreadable owner information, or an owner on this machine whose
// process is gone), and releases it again before returning. Call after CheckSettingsPath passed
// for `lockPath`.
LockProbe ProbeSettingsLock(const QString& lockPath, int waitMs = kLockWaitMs);

// What can be found out about why `path` could not be written: a folder on the way that is a
// file, a read-only or full medium, no free inodes, no write permission; "the reason is not
// known" when none of these shows.
QString DescribeWriteFailure(const QString& path);

class SettingsStore {
 public:
  static constexpr char kCompanyKey[] = "Local AppWizard-Generated Applications";
  static constexpr char kSection[] = "Data";
  static constexpr char kDefaultApplicationName[] = "velmora";

  // Receives each line for the user (no line end); by default it goes to standard error, made
  // safe for a terminal.
  using Reporter = std::function<void(const QString& line)>;

  // The user's store for `applicationName`.
  explicit SettingsStore(const QString& applicationName, Reporter report = {});

  // A store kept in the INI file at `path` (for tests and tools), with the same checks.
  struct IniFile {
    QString path;
  };
  explicit SettingsStore(IniFile file, Reporter report = {});

  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The file the values live in.
  QString Location() const;

  // Reads "FreqStart", "FreqCurrent", "FreqEnd", "FreqStep" in that order; each value that is
  // missing or not a text gives the matching text of `fallback`, and all of them do when the
  // file fails its checks. Creates the store's folder.
  StoredFields Read(const StoredFields& fallback);

  // Writes the four values in the same order and flushes them to the medium at once. Returns
  // whether they were written; when not, a line has said why.
  bool Write(const StoredFields& fields);

  // The texts of `names` in `section`: a name whose value is missing or not a text, and every
  // name when the file fails its checks, is left out. With `joinLists`, a value the file holds
  // as bare commas (which reads as a list of texts) comes back as one text, its items joined
  // by commas. Creates the store's folder.
  QHash<QString, QString> ReadTexts(const QString& section, const QStringList& names,
                                    bool joinLists = false);

  // One value to write: its name and its text.
  using NamedText = std::pair<QString, QString>;

  // Writes `values` into `section` in their order, after the checks and the lock probe, and
  // flushes them at once. Returns whether they were written; when not, nothing was set and a
  // line has said why. Other sections of the file are kept.
  bool WriteTexts(const QString& section, const QList<NamedText>& values);

  // Gives one line for the user (no line end) to the reporter, unless it is the line given
  // just before.
  void Report(const QString& line);

 private:
  // The QSettings on the file once the checks passed; null when they did not, after a line that
  // starts with `refusal` and says why.
  QSettings* CheckedSettings(const QString& refusal);

  QString m_path;  // the file
  Reporter m_report;
  QString m_lastReport;  // the same line is not given twice in a row
  std::unique_ptr<QSettings> m_settings;
};

}  // namespace velmora
