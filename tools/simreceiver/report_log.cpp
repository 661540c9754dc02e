// SPDX-License-Identifier: GPL-3.0-or-later

#include "report_log.h"

#include <cerrno>
#include <cstring>

namespace simreceiver {

// Owns the log's FILE and closes it at the end or when Open replaces it, with one mutex guarding
// the pointer and each write.
ReportLog::~ReportLog() {
  if (m_file != nullptr) std::fclose(m_file);
}

bool ReportLog::Open(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    error = "cannot write the log " + path + ": " + std::strerror(errno);
    return false;
  }
  // The new file is already open at this point, so a failed open leaves the current log in use.
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_file != nullptr) std::fclose(m_file);
  m_file = file;
  return true;
}

void ReportLog::WriteLine(const std::string& line) {
  // Held across the text and its newline, so lines from different threads cannot mix.
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_file == nullptr) return;
  std::fputs(line.c_str(), m_file);
  std::fputc('\n', m_file);
  std::fflush(m_file);
}

}  // namespace simreceiver
