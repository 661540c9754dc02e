// The four field texts come back from the settings exactly as they were written, whatever the
// user typed: commas, quotes, backslashes, a leading '@', spaces at either end, any script.
//
// The input is UTF-16LE; line feeds split it into the four texts (an edit field holds a single
// line). Only text an edit field can hold is kept: control characters and unpaired surrogate
// halves are dropped before writing. So is U+FEFF at the very start of a text: the settings
// reader takes it for a byte-order mark and drops it (an invisible character nobody types).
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
#include <QSettings>
#include <QString>
#include <QVariant>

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
    if (c == u'\n') {
      ++field;
    } else if (IsHigh(c) && i + 1 < units.size() && IsLow(units[i + 1].unicode())) {
      texts[field].append(units[i]).append(units[i + 1]);
      ++i;
    } else if (c == 0xFEFF && texts[field].isEmpty()) {
      continue;
    } else if (c >= 0x20 && !IsHigh(c) && !IsLow(c)) {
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
  const std::array<QString, 4> written = Decode(data, size);
  QFile::remove(g_file);
  {
    QSettings settings(g_file, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Data"));
    for (std::size_t i = 0; i < 4; ++i) settings.setValue(QLatin1String(kKeys[i]), written[i]);
    settings.endGroup();
  }
  TouchSettingsFile();
  QSettings settings(g_file, QSettings::IniFormat);
  settings.beginGroup(QStringLiteral("Data"));
  for (std::size_t i = 0; i < 4; ++i) {
    const QString read = settings.value(QLatin1String(kKeys[i]), QStringLiteral("<default>")).toString();
    if (read != written[i]) {
      std::fprintf(stderr, "%s did not survive the settings file\n", kKeys[i]);
      PrintText("written", written[i]);
      PrintText("read", read);
      std::abort();
    }
  }
  return 0;
}
