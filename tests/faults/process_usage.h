// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What this process holds right now, from /proc/self: for tests that run something many times
// and must end holding no more than they began with.

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>

namespace velmora::test {

inline int OpenDescriptors() {
  return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries |
                                                                          QDir::System)
                              .size());
}

inline int Threads() {
  return static_cast<int>(
      QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Resident memory in KiB; 0 when it cannot be read.
inline std::int64_t ResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

// AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing about
// leaks there; LeakSanitizer covers them instead.
inline constexpr bool kResidentMemoryIsMeaningful =
#if defined(__SANITIZE_ADDRESS__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    false;
#else
    true;
#endif
#else
    true;
#endif

}  // namespace velmora::test
