// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hits kept between runs, on request ([Options] KeepHits=1): every finished hit of every
// run appended to one file, $XDG_STATE_HOME/<program>/hits.csv, in the hits' columns with a
// "run" column after them (when the run began, as "began" is written), and read back at the
// next start so the hits window shows them again, marked by their run.
//
// The file is the hits file's kind (hits/hits_file_target.h: one write per hit under the
// lock every instance takes, whole lines only, said once when it cannot be written), written
// and read on the file writer's thread only: the window's thread never waits for it.
// Reading keeps the newest `cap` rows: a longer file is cut to them first (the rest of the
// file, lines this program does not understand included, stays as it was), by a new file
// renamed over the old one under its lock. Clear empties it under the same lock.

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hits/hit.h"
#include "hits/hit_tracker.h"
#include "hits/reply_target.h"

namespace velmora {

class FileWriter;
class HitsFileTarget;

// The kept file's own column, after the hits' columns.
inline constexpr char kKeptHitsRunColumn[] = "run";

// $XDG_STATE_HOME/<program>/hits.csv (by default ~/.local/state/<program>/hits.csv), where
// <program> is the program file's base name, "velmora" when that is empty. An XDG_STATE_HOME
// that is not an absolute path counts as unset. Only says where; makes nothing. Any thread.
QString KeptHitsPath(const QString& programFileName);

// The kept file's columns and one hit's fields in them (quoted as CSV needs).
std::vector<std::string> KeptHitsColumnNames();
std::vector<std::string> KeptHitsFields(const Hit& hit);

// What was read back.
struct KeptHitsReading {
  std::vector<Hit> hits;         // oldest first, at most the cap
  std::size_t notUnderstood = 0;  // rows left in the file but not shown
  std::size_t cutOff = 0;        // the oldest rows that went over the cap
  std::string trouble;           // why nothing could be read (empty: none)
};

// Reads the kept file at `path` (nothing there: no hits), cutting it to its newest `cap` rows
// first when longer. A device, a FIFO or a folder is neither opened for reading nor changed.
// The file writer's thread.
KeptHitsReading ReadKeptHits(const std::string& path, std::size_t cap);

// Empties the kept file at `path` under its lock; nothing there is nothing to do. True when it
// is empty now. The file writer's thread.
bool ClearKeptHits(const std::string& path);

// The kept file for this run: follows the tracker as one of its observers (finished hits are
// appended, Clear empties the file) and reads the earlier runs' hits once.
//
// The window's thread. `writer` must outlive the object; `messages` must outlive the writer's
// thread (std::cerr in the program).
class KeptHitsFile : public HitObserver {
 public:
  KeptHitsFile(QString path, std::ostream& messages, FileWriter& writer, std::size_t cap = kMaxKeptHits);
  ~KeptHitsFile() override;  // what the writer still reports is dropped

  // Has the writer make the file's folder where missing, say at once whether the file can be
  // written, and read the earlier hits: `earlier` gets them (oldest first) on this thread,
  // unless a Clear came first or this object is gone. Once.
  void Start(std::function<void(std::vector<Hit> earlier)> earlier);

  // Whether the writer last found the file writable (true before it said anything).
  bool Writable() const noexcept { return m_writable; }
  // Called with the new state whenever Writable() changes, on this thread.
  void SetWritableChanged(std::function<void(bool writable)> changed) { m_writableChanged = std::move(changed); }
  const QString& Path() const noexcept { return m_path; }

  // Has the writer append `hit`.
  void Append(const Hit& hit);

  // HitObserver: every finished hit is appended; Clear empties the file too.
  void OnHitFinished(const Hit& hit) override { Append(hit); }
  void OnFinishedHitsCleared() override;

 private:
  void OnWritableHeard(bool writable);

  QString m_path;
  std::ostream& m_messages;
  FileWriter& m_writer;
  std::size_t m_cap;
  std::shared_ptr<HitsFileTarget> m_target;  // used on the writer's thread only
  bool m_writable = true;
  bool m_started = false;
  int m_clears = 0;  // Clears so far: a reading posted before the latest is out of date
  std::function<void(bool)> m_writableChanged;
  ReplyTarget m_replies;  // last: goes first, before what its calls use
};

}  // namespace velmora
