// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hits file's own rules, for the file writer's thread: where a line may go and how it goes
// there without ever damaging what is in the file.
//
// The target, looked at again for every append with fstat on a descriptor opened O_NONBLOCK
// (so a FIFO with no reader fails at once with ENXIO instead of blocking), is one of:
//   - a regular file (after links), made when missing (again after it was deleted): one write()
//     of the line with O_APPEND under an flock() that every instance of the program takes, so
//     lines of several instances never mix; the header only when the file is empty under that
//     lock; a line end first when its last byte is none (a user's row is never glued to); a
//     write that fails part way is truncated back to the old size, so no partial line stays.
//     A file whose first line names other columns (an older header, or a user's own) gets
//     each row in those columns: a field under each name it shares with the target's columns,
//     an empty one under any other, and the target's columns it lacks left out. A first line
//     that names none of the target's columns is no header: rows go in the target's columns;
//   - a pipe the user gave (--hits >(cmd)) or a FIFO with a reader: opened once and kept for
//     the run, no lock, no header by size and no truncation; its header goes once per run,
//     before the first line; a write that would block drops that line (said once per run); a line
//     longer than the pipe takes at once has its rest follow, or, when its reader takes nothing
//     for a second, the pipe is closed rather than the line left cut.
// Anything else (a device node, a directory, a socket, a FIFO with no reader) is refused
// without being written to; device nodes are not even opened.
//
// Reports go to `messages` in one line each, with the path made safe for a terminal and the
// reason in words from errno: "velmora: hits file not writable: PATH (REASON)" (the subject
// given) each time the
// target goes from writable to not writable, and once per run for a full pipe.
//
// One thread at a time (the writer's). `messages` must outlive the target.

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hits/hit_csv_columns.h"

namespace velmora {

class HitsFileTarget {
 public:
  // `columns` name the fields each Append gives, in their order: the header of a new file.
  // `subject` names the file in the messages ("hits file").
  HitsFileTarget(std::string path, std::ostream& messages, std::vector<std::string> columns = HitCsvColumnNames(),
                 std::string subject = "hits file");
  ~HitsFileTarget();  // closes the run's pipe
  HitsFileTarget(const HitsFileTarget&) = delete;
  HitsFileTarget& operator=(const HitsFileTarget&) = delete;

  // Whether a line could be appended now, making and changing nothing (a FIFO with a reader is
  // opened and kept, as the first append would). Says so as Append does.
  bool Check();

  // Appends one row of `fields` (each already quoted as CSV needs it, in the order of the
  // columns) as above. True when the target is writable: the line reached it, or a full pipe
  // dropped it.
  bool Append(const std::vector<std::string>& fields);

  // Whether the last check or append found the target writable (true before any).
  bool Writable() const noexcept { return m_writable; }
  // Called with the new state whenever Writable() changes, on this thread.
  void SetWritableChanged(std::function<void(bool writable)> changed) { m_writableChanged = std::move(changed); }

 private:
  enum class Opened { Refused, File, Pipe };
  Opened Open(int& fd);
  // Sets `*replaced` (when given) instead of writing when the path names another file by the
  // time the lock is held.
  bool AppendToFile(int fd, const std::vector<std::string>& fields, bool* replaced);
  bool AppendToPipe(const std::vector<std::string>& fields);
  // The row of `fields` in the columns the file's first line names (see above).
  std::string RowForFile(int fd, const std::vector<std::string>& fields) const;
  bool SetWritable(bool writable, const std::string& reason = {});

  std::string m_path;
  std::ostream& m_messages;
  std::vector<std::string> m_columns;
  std::string m_header;  // m_columns joined
  std::string m_subject;
  int m_pipe = -1;  // the run's pipe, once opened
  bool m_pipeHeaderWritten = false;
  bool m_saidPipeFull = false;
  bool m_writable = true;
  std::function<void(bool)> m_writableChanged;
};

}  // namespace velmora
