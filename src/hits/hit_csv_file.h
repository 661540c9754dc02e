// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hits file given with --hits: every finished hit appended as one CSV line.

#include <QString>
#include <functional>
#include <ostream>
#include <utility>

#include "hits/hit.h"
#include "hits/hit_tracker.h"

namespace velmora {

// The first line of a new hits file.
inline constexpr char kHitsCsvHeader[] = "began,frequency_khz,peak,seconds";

// One field as CSV writes it: in double quotes (inner quotes doubled) when it holds a comma, a
// quote or a line break; as it is otherwise.
QString CsvField(const QString& text);

// One hit as a CSV line without its line end: began (ISO 8601 local time with offset), kHz,
// peak, seconds.
QString HitCsvLine(const Hit& hit);

// Appends hits to one file. The file is opened, appended to and closed for each hit, so a crash
// loses at most the hit in progress, and a file deleted meanwhile is made again. A file that is
// new or empty gets the header line first.
//
// A file that cannot be written is said once on `messages` (one line starting "velmora: hits
// file not writable") each time it goes from writable to not writable; the hit is lost, nothing
// else happens, and the next hit tries again. Not thread-safe; runs on the window's thread.
// Writes the header and every finished hit `tracker` keeps, oldest first, as the whole new
// content of `path` (replaced only once fully written). Returns false with `error` set (when
// given) if the file cannot be written.
bool ExportHitsCsv(const HitTracker& tracker, const QString& path, QString* error);

class HitCsvFile : public HitObserver {
 public:
  // `messages` must outlive the object. Touches nothing on disk yet.
  explicit HitCsvFile(QString path, std::ostream& messages);

  // Looks, without creating anything, whether the file could be written: it exists and is
  // writable, or its folder exists and a file could be made in it. Says so as Append would.
  bool CheckWritable();

  // Appends `hit` (the header first if the file is new or empty). Returns whether the line
  // reached the file.
  bool Append(const Hit& hit);

  // Whether the last check or append succeeded (true before any).
  bool Writable() const noexcept { return m_writable; }
  // Called with the new state whenever Writable() changes.
  void SetWritableChanged(std::function<void(bool writable)> changed) { m_writableChanged = std::move(changed); }

  const QString& Path() const noexcept { return m_path; }

  // HitObserver: every finished hit is appended.
  void OnHitFinished(const Hit& hit) override { Append(hit); }

 private:
  void SetWritable(bool writable, const QString& reason);

  QString m_path;
  std::ostream& m_messages;
  bool m_writable = true;
  std::function<void(bool)> m_writableChanged;
};

}  // namespace velmora
