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
//     write that fails part way is truncated back to the old size, so no partial line stays;
//   - a pipe the user gave (--hits >(cmd)) or a FIFO with a reader: opened once and kept for
//     the run, no lock, no header by size and no truncation; its header goes once per run,
//     before the first line; a write that would block drops that line (said once per run).
// Anything else (a device node, a directory, a socket, a FIFO with no reader) is refused
// without being written to; device nodes are not even opened.
//
// Reports go to `messages` in one line each, with the path made safe for a terminal and the
// reason in words from errno: "velmora: hits file not writable: PATH (REASON)" each time the
// target goes from writable to not writable, and once per run for a full pipe.
//
// One thread at a time (the writer's). `messages` must outlive the target.

#include <functional>
#include <ostream>
#include <string>
#include <utility>

namespace velmora {

// The first line of a hits file.
inline constexpr char kHitsCsvHeader[] = "began,frequency_khz,peak,seconds";

class HitsFileTarget {
 public:
  HitsFileTarget(std::string path, std::ostream& messages);
  ~HitsFileTarget();  // closes the run's pipe
  HitsFileTarget(const HitsFileTarget&) = delete;
  HitsFileTarget& operator=(const HitsFileTarget&) = delete;

  // Whether a line could be appended now, making and changing nothing (a FIFO with a reader is
  // opened and kept, as the first append would). Says so as Append does.
  bool Check();

  // Appends `line` (one CSV line without its line end) as above. True when the target is
  // writable: the line reached it, or a full pipe dropped it.
  bool Append(const std::string& line);

  // Whether the last check or append found the target writable (true before any).
  bool Writable() const noexcept { return m_writable; }
  // Called with the new state whenever Writable() changes, on this thread.
  void SetWritableChanged(std::function<void(bool writable)> changed) { m_writableChanged = std::move(changed); }

 private:
  enum class Opened { Refused, File, Pipe };
  Opened Open(int& fd);
  bool AppendToFile(int fd, const std::string& line);
  bool AppendToPipe(const std::string& line);
  bool SetWritable(bool writable, const std::string& reason = {});

  std::string m_path;
  std::ostream& m_messages;
  int m_pipe = -1;  // the run's pipe, once opened
  bool m_pipeHeaderWritten = false;
  bool m_saidPipeFull = false;
  bool m_writable = true;
  std::function<void(bool)> m_writableChanged;
};

}  // namespace velmora
