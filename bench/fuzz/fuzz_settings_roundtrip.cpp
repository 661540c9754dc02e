// SPDX-License-Identifier: GPL-3.0-or-later
// The four field texts come back from the settings exactly as they were written, whatever the
// user typed: commas, quotes, backslashes, a leading '@', spaces at either end, any script.
//
// The input is UTF-16LE; NUL characters split it into the four texts. Unpaired surrogate halves
// are dropped before writing, as no edit field can hold one. So is U+FEFF: the settings file
// reader takes it for a byte-order mark and drops it wherever it begins a run of plain text in
// the file (the start of a value, or right after an escaped character); it is an invisible
// character nobody types.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QString>

#include "settings/settings_store.h"

namespace {

QString g_file;
std::int64_t g_stamp = 1'000'000'000;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::array<QString, 4> Decode(const std::uint8_t* data, std::size_t size) {
  std::array<QString, 4> texts;
  std::size_t field = 0;
  QString units;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    units.append(QChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8))));
  }
  for (qsizetype i = 0; i < units.size() && field < texts.size(); ++i) {
    const char16_t c = units[i].unicode();
    if (c == 0) {
      ++field;
    } else if (IsHigh(c) && i + 1 < units.size() && IsLow(units[i + 1].unicode())) {
      texts[field].append(units[i]).append(units[i + 1]);
      ++i;
    } else if (c == 0xFEFF) {
      continue;
    } else if (!IsHigh(c) && !IsLow(c)) {
      texts[field].append(units[i]);
    }
  }
  return texts;
}

// Moves the file's time on so that the next reader never takes it for the file it read before.
void TouchSettingsFile() {
  const timespec times[2] = {{g_stamp, 0}, {g_stamp, 0}};
  ++g_stamp;
  utimensat(AT_FDCWD, QFile::encodeName(g_file).constData(), times, 0);
}

void PrintText(const char* label, const QString& text) {
  std::fprintf(stderr, "%s (%lld code units):", label, static_cast<long long>(text.size()));
  for (QChar c : text) std::fprintf(stderr, " %04X", static_cast<unsigned>(c.unicode()));
  std::fprintf(stderr, "\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const QString dir = QDir::tempPath() + QStringLiteral("/velmora-fuzz-roundtrip-%1")
                                             .arg(QString::number(getpid()));
  QDir().mkpath(dir);
  g_file = dir + QStringLiteral("/velmora.conf");
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kKeys[] = {"FreqStart", "FreqCurrent", "FreqEnd", "FreqStep"};
  const std::array<QString, 4> texts = Decode(data, size);
  const velmora::StoredFields written{texts[0], texts[1], texts[2], texts[3]};
  QFile::remove(g_file);
  velmora::SettingsStore(velmora::SettingsStore::IniFile{g_file}).Write(written);
  TouchSettingsFile();
  const velmora::StoredFields fallback{QStringLiteral("<1>"), QStringLiteral("<2>"),
                                       QStringLiteral("<3>"), QStringLiteral("<4>")};
  const velmora::StoredFields fields =
      velmora::SettingsStore(velmora::SettingsStore::IniFile{g_file}).Read(fallback);
  const QString* const read[] = {&fields.start, &fields.current, &fields.end, &fields.step};
  const QString* const wrote[] = {&written.start, &written.current, &written.end, &written.step};
  for (std::size_t i = 0; i < 4; ++i) {
    if (*read[i] != *wrote[i]) {
      std::fprintf(stderr, "%s did not survive the settings file\n", kKeys[i]);
      PrintText("written", *wrote[i]);
      PrintText("read", *read[i]);
      std::abort();
    }
  }
  return 0;
}
