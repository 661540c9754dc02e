// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The log file of every report the program under test wrote: one line each, flushed at once so
// a test can read it while the program still runs. Thread-safe; a log without a file does
// nothing.

#include <cstdio>
#include <mutex>
#include <string>

namespace simreceiver {

class ReportLog {
 public:
  ReportLog() = default;
  ~ReportLog();
  ReportLog(const ReportLog&) = delete;
  ReportLog& operator=(const ReportLog&) = delete;

  // Creates or truncates `path`; false with `error` set when it cannot be written.
  bool Open(const std::string& path, std::string& error);
  void WriteLine(const std::string& line);

 private:
  std::mutex m_mutex;
  std::FILE* m_file = nullptr;
};

}  // namespace simreceiver
