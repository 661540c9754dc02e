// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the four frequency fields from a settings file with any contents: never a crash,
// never a hang, and always four texts.
//
// Every input becomes the whole settings file, then a new store reads the fields as the window
// reads them at start-up. The file's modification time moves on with every input, so the settings
// layer can never mistake new contents for the file it read before.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "settings/settings_store.h"

namespace {

QString g_file;
std::int64_t g_stamp = 1'000'000'000;

void WriteContents(const std::uint8_t* data, std::size_t size) {
  QFile file(g_file);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  file.close();
  const timespec times[2] = {{g_stamp, 0}, {g_stamp, 0}};
  ++g_stamp;
  if (utimensat(AT_FDCWD, QFile::encodeName(g_file).constData(), times, 0) != 0) std::abort();
}

void Check(const QString& text, const char* name) {
  // A text must be a text: valid to measure and copy, whatever the file held.
  const std::u16string copy(reinterpret_cast<const char16_t*>(text.utf16()),
                            static_cast<std::size_t>(text.size()));
  if (copy.size() != static_cast<std::size_t>(text.size())) {
    std::fprintf(stderr, "%s lost characters\n", name);
    std::abort();
  }
}

}  // namespace

// A file can declare a list of a billion entries in a few bytes; the settings layer then asks
// for that much memory up front. A failed request is handled (the value reads as empty), but
// AddressSanitizer would abort on it or, worse, touch shadow pages for all of it. Make it fail
// the way the ordinary allocator fails, so what is checked is what the program does.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const QString dir = QDir::tempPath() + QStringLiteral("/velmora-fuzz-settings-%1")
                                             .arg(QString::number(getpid()));
  QDir().mkpath(dir);
  g_file = dir + QStringLiteral("/velmora.conf");
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteContents(data, size);
  velmora::SettingsStore store(velmora::SettingsStore::IniFile{g_file});
  const velmora::StoredFields fields = store.Read(velmora::DefaultFields());
  Check(fields.start, "FreqStart");
  Check(fields.current, "FreqCurrent");
  Check(fields.end, "FreqEnd");
  Check(fields.step, "FreqStep");
  return 0;
}
