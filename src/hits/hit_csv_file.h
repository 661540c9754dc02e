// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hits as CSV: the hits file given with --hits, which every finished hit is appended to,
// and Export... of the hits kept in this run. The window's thread only formats the lines; the
// files are opened and written on the file writer's thread (writer/file_writer.h), and what
// became of them comes back as a queued call. The window's thread never waits for a file.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>

#include "hits/hit.h"
#include "hits/hit_csv_columns.h"
#include "hits/hit_tracker.h"
#include "hits/hits_file_target.h"
#include "hits/reply_target.h"

namespace velmora {

class FileWriter;

// One hit as a CSV line without its line end, in the columns of hits/hit_csv_columns.h:
// began (ISO 8601 local time with offset), kHz, peak, seconds, channel.
QString HitCsvLine(const Hit& hit);

// The header and every finished hit `tracker` keeps, oldest first, each line ending in a line
// feed; `hits` is set to how many. The window's thread (the tracker's).
QByteArray HitsCsvText(const HitTracker& tracker, std::size_t& hits);

// What Export... did.
struct HitsExport {
  bool written = false;
  std::size_t hits = 0;
  QString path;
  QString error;  // why nothing was written, when not written
};

// Writes `text` as the whole new content of `path`, but only where a regular file is, or
// nothing yet (after links): a device node, a FIFO, a socket or a folder is refused and left
// untouched. The new content replaces the file only once fully written (QSaveFile). Blocks on
// the disk: the file writer's thread.
HitsExport WriteHitsExport(const QString& path, const QByteArray& text, std::size_t hits);

// Export...: the tracker's finished hits, formatted here, written by `writer` to `path`;
// `done` is called with the outcome through `reply` on its owner's thread, and not at all
// when that owner is gone first. Returns at once.
void ExportHitsCsv(const HitTracker& tracker, const QString& path, FileWriter& writer,
                   const std::shared_ptr<ReplyLink>& reply, std::function<void(const HitsExport&)> done);

// The hits file given with --hits (see hits/hits_file_target.h for its rules). Each finished
// hit is formatted here and appended by `writer`, so the window never waits and a crash
// loses at most the hit in progress. Writable() follows what the writer last found; a file
// that cannot be written is said on `messages` and the search goes on.
//
// The window's thread. `writer` must outlive the object; `messages` must outlive the writer's
// thread (std::cerr in the program).
class HitCsvFile : public HitObserver {
 public:
  HitCsvFile(QString path, std::ostream& messages, FileWriter& writer);
  ~HitCsvFile() override;  // what the writer still reports is dropped

  // Has the writer look, making nothing, whether a line could be appended, and say so at once
  // rather than only at the first hit.
  void CheckWritable();
  // Has the writer append `hit`.
  void Append(const Hit& hit);

  // Whether the writer last found the file writable (true before it said anything).
  bool Writable() const noexcept { return m_writable; }
  // Called with the new state whenever Writable() changes, on the window's thread.
  void SetWritableChanged(std::function<void(bool writable)> changed) { m_writableChanged = std::move(changed); }

  const QString& Path() const noexcept { return m_path; }

  // HitObserver: every finished hit is appended.
  void OnHitFinished(const Hit& hit) override { Append(hit); }

 private:
  void OnWritableHeard(bool writable);

  QString m_path;
  FileWriter& m_writer;
  std::shared_ptr<HitsFileTarget> m_target;  // used on the writer's thread only
  bool m_writable = true;
  std::function<void(bool)> m_writableChanged;
  ReplyTarget m_replies;  // last: goes first, before what its calls use
};

}  // namespace velmora
