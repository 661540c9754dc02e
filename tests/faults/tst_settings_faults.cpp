// SPDX-License-Identifier: GPL-3.0-or-later
// The search window over settings that are large or too large, damaged while it runs, or on a
// medium that refuses writes: it opens, shows what can be read (the defaults for the rest),
// closes on Esc, never loses fields it could have kept, leaves a file too large to be a
// settings file alone, and says in one line naming the file when it cannot save.
//
// The read-only and full media are small file systems mounted in a mount namespace of this
// test's own (entered in main(), before any thread exists), so nothing outside it sees them.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "fake_sound_input.h"
#include "session/receiver_link.h"
#include "settings/settings_store.h"
#include "window/velmora_dialog.h"
#include "support/test_files.h"

using velmora::CVelmoraDlg;
using velmora::DefaultFields;
using velmora::SettingsStore;
using velmora::StoredFields;
using namespace velmora::test;

Q_DECLARE_METATYPE(StoredFields)

namespace {

using velmora::kMaxSettingsFileBytes;

bool g_privateMounts = false;

bool WriteProcFile(const char* path, const QByteArray& text) {
  const int fd = ::open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.constData(), static_cast<std::size_t>(text.size())) == text.size();
  ::close(fd);
  return ok;
}

// A mount namespace of our own, where small file systems can be mounted without being seen
// elsewhere: directly as root, through a user namespace otherwise.
bool EnterPrivateMountNamespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteProcFile("/proc/self/setgroups", "deny");
    if (!WriteProcFile("/proc/self/uid_map", QByteArray::number(uid) + " " + QByteArray::number(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", QByteArray::number(gid) + " " + QByteArray::number(gid) + " 1"))
      return false;
  }
  // Nothing mounted here may propagate back.
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool MountSmallFileSystem(const QString& folder, const QByteArray& options) {
  return ::mount("velmora-test", QFile::encodeName(folder).constData(), "tmpfs", 0,
                 options.constData()) == 0;
}

bool RemountReadOnly(const QString& folder) {
  return ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                 nullptr) == 0;
}

void Unmount(const QString& folder) { ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH); }

QByteArray RandomBytes(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(20261218);
  generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), static_cast<qsizetype>(size / 4));
  return bytes;
}

// A file of exactly `size` bytes that looks like a settings file: the fields, buried among a
// great many other keys.
QByteArray FieldsAmongOtherKeys(qint64 size) {
  QByteArray bytes("[Data]\nFreqStart=1\n");
  const QByteArray tail("FreqStep=7\n[Other]\nFreqCurrent=9\n");
  const QByteArray filler(80, 'x');
  for (int key = 0;; ++key) {
    const QByteArray line = "Key" + QByteArray::number(key) + "=" + filler + "\n";
    if (bytes.size() + line.size() + tail.size() > size) break;
    bytes += line;
  }
  bytes += "Pad=" + QByteArray(size - bytes.size() - tail.size() - 5, 'p') + "\n";
  return bytes + tail;
}

// Exactly one of `lines` names `path` and says `why`.
bool OneLineSays(const QStringList& lines, const QString& path, const QString& why) {
  int matching = 0;
  for (const QString& line : lines) matching += line.contains(path) && line.contains(why) ? 1 : 0;
  return matching == 1;
}

StoredFields SomeFields() {
  return StoredFields{QStringLiteral("144000"), QStringLiteral("145123"), QStringLiteral("146000"),
                      QStringLiteral("25")};
}

// What the file holds, parsed from a copy at a path this process has never used, since the
// settings layer keeps what it read and what it failed to write per path for the process. Read
// with QSettings itself, whatever the size: a file at the size limit full of other keys can grow
// past it when it is saved.
StoredFields ReadStore(const QString& path) {
  static QTemporaryDir copies;
  static int count = 0;
  const QString copy = copies.filePath(QStringLiteral("copy%1.conf").arg(++count));
  const StoredFields missing{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                             QStringLiteral("-")};
  if (!QFile::copy(path, copy)) return missing;
  QSettings settings(copy, QSettings::IniFormat);
  settings.beginGroup(QStringLiteral("Data"));
  const auto text = [&settings](const char* name) {
    const QVariant value = settings.value(QLatin1String(name));
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("-");
  };
  return StoredFields{text("FreqStart"), text("FreqCurrent"), text("FreqEnd"), text("FreqStep")};
}

void CompareFields(const StoredFields& actual, const StoredFields& expected) {
  QCOMPARE(actual.start, expected.start);
  QCOMPARE(actual.current, expected.current);
  QCOMPARE(actual.end, expected.end);
  QCOMPARE(actual.step, expected.step);
}

// One run of the window on the settings file at `path`.
class WindowRun {
 public:
  explicit WindowRun(const QString& path)
      : m_store(std::make_unique<SettingsStore>(SettingsStore::IniFile{path},
                                                [this](const QString& line) { m_lines << line; })),
        m_dialog(std::make_unique<CVelmoraDlg>(m_tuner, m_input.Factory(), *m_store)) {}

  // Opens the window; false when it did not come up within `boundMs`.
  bool Open(int boundMs) {
    QElapsedTimer timer;
    timer.start();
    m_dialog->show();
    return QTest::qWaitForWindowExposed(m_dialog.get(), boundMs) && timer.elapsed() < boundMs;
  }

  StoredFields Shown() const {
    return StoredFields{Edit("IDC_FREQ_START")->text(), Edit("IDC_FREQ_CURRENT")->text(),
                        Edit("IDC_FREQ_END")->text(), Edit("IDC_FREQ_STEP")->text()};
  }

  void Type(const StoredFields& fields) {
    Edit("IDC_FREQ_START")->setText(fields.start);
    Edit("IDC_FREQ_CURRENT")->setText(fields.current);
    Edit("IDC_FREQ_END")->setText(fields.end);
    Edit("IDC_FREQ_STEP")->setText(fields.step);
  }

  // What the store said for the user.
  QStringList Lines() const { return m_lines; }

  // Esc, as a user ends it; the window must be gone within `boundMs`.
  bool CloseWithEscape(int boundMs) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    QTest::qWait(0);
    return !m_dialog->isVisible() && timer.elapsed() < boundMs;
  }

 private:
  QLineEdit* Edit(const char* name) const {
    return m_dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
  }

  struct NoTuner final : velmora::ReceiverLink {
    void Tune(std::int32_t) override {}
    bool ExchangeInFlight() const noexcept override { return false; }
    void Stop() noexcept override {}
  } m_tuner;
  velmora::test::FakeSoundInput m_input;  // silent: nothing plays on it
  QStringList m_lines;
  std::unique_ptr<SettingsStore> m_store;
  std::unique_ptr<CVelmoraDlg> m_dialog;
};

}  // namespace

class TestSettingsFaults : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void window_opensWithWhatIsReadable_andSavesWhatItShows_whenFileIsAtTheSizeLimit_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<StoredFields>("expected");
    const StoredFields defaults = DefaultFields();
    QTest::newRow("1 MiB of random bytes") << RandomBytes(kMaxSettingsFileBytes) << defaults;
    QTest::newRow("fields among 1 MiB of other keys")
        << FieldsAmongOtherKeys(kMaxSettingsFileBytes)
        << StoredFields{QStringLiteral("1"), defaults.current, defaults.end, QStringLiteral("7")};
    QTest::newRow("1 MiB of zero bytes") << QByteArray(kMaxSettingsFileBytes, '\0') << defaults;
  }

  void window_opensWithWhatIsReadable_andSavesWhatItShows_whenFileIsAtTheSizeLimit() {
    QFETCH(QByteArray, content);
    QFETCH(StoredFields, expected);
    QCOMPARE(static_cast<qint64>(content.size()), kMaxSettingsFileBytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.conf"));
    QVERIFY(WriteFile(path, content));

    StoredFields shown;
    {
      WindowRun run(path);
      // Bounds that catch a hang, not a speed goal.
      QVERIFY(run.Open(20000));
      shown = run.Shown();
      CompareFields(shown, expected);
      QVERIFY(run.CloseWithEscape(20000));
      QCOMPARE(run.Lines(), QStringList());
    }
    CompareFields(ReadStore(path), shown);
  }

  void window_showsDefaultsAndLeavesFileAlone_whenFileIsTooLarge_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("size");
    QTest::newRow("2 MiB of random bytes") << RandomBytes(2 * kMaxSettingsFileBytes) << QStringLiteral("2097152");
    QTest::newRow("fields among 2 MiB of other keys")
        << FieldsAmongOtherKeys(2 * kMaxSettingsFileBytes) << QStringLiteral("2097152");
    QTest::newRow("one byte over the limit")
        << FieldsAmongOtherKeys(kMaxSettingsFileBytes + 1) << QStringLiteral("1048577");
  }

  void window_showsDefaultsAndLeavesFileAlone_whenFileIsTooLarge() {
    QFETCH(QByteArray, content);
    QFETCH(QString, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.conf"));
    QVERIFY(WriteFile(path, content));

    WindowRun run(path);
    QVERIFY(run.Open(20000));
    CompareFields(run.Shown(), DefaultFields());
    run.Type(SomeFields());
    QVERIFY(run.CloseWithEscape(20000));
    QVERIFY(ReadAll(path) == content);
    const QStringList lines = run.Lines();
    QVERIFY2(OneLineSays(lines, path, QStringLiteral("not reading")) &&
                 OneLineSays(lines, path, QStringLiteral("not saved")) && lines.size() == 2,
             qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(lines.constFirst().contains(size));
  }

  // A single stored text far longer than any field holds: the window still opens and what it
  // then saves is exactly what it showed.
  void window_savesWhatItShows_whenOneStoredTextIsHuge() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.conf"));
    QVERIFY(WriteFile(path, "[Data]\nFreqCurrent=" + QByteArray(kMaxSettingsFileBytes - 100, '9') +
                                "\nFreqStep=3\n"));
    StoredFields shown;
    {
      WindowRun run(path);
      QVERIFY(run.Open(20000));
      shown = run.Shown();
      QVERIFY(shown.current.startsWith(QStringLiteral("99999")));
      QCOMPARE(shown.step, QStringLiteral("3"));
      QVERIFY(run.CloseWithEscape(20000));
    }
    CompareFields(ReadStore(path), shown);
  }

  void closing_savesTheFields_whenFileWasReplacedWhileOpen_data() {
    QTest::addColumn<QString>("replacement");
    QTest::newRow("garbage") << QStringLiteral("garbage");
    QTest::newRow("other fields") << QStringLiteral("other fields");
    QTest::newRow("file deleted") << QStringLiteral("deleted");
    QTest::newRow("folder deleted") << QStringLiteral("folder deleted");
  }

  void closing_savesTheFields_whenFileWasReplacedWhileOpen() {
    QFETCH(QString, replacement);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Local AppWizard-Generated Applications"));
    const QString path = folder + QStringLiteral("/velmora.conf");
    QVERIFY(QDir().mkpath(folder));
    SettingsStore(SettingsStore::IniFile{path}).Write(DefaultFields());

    WindowRun run(path);
    QVERIFY(run.Open(5000));
    run.Type(SomeFields());
    if (replacement == QLatin1String("garbage"))
      QVERIFY(WriteFile(path, RandomBytes(4096)));
    else if (replacement == QLatin1String("other fields"))
      QVERIFY(WriteFile(path, "[Data]\nFreqStart=1\nFreqCurrent=2\nFreqEnd=3\nFreqStep=4\n"));
    else if (replacement == QLatin1String("deleted"))
      QVERIFY(QFile::remove(path));
    else
      QVERIFY(QDir(folder).removeRecursively());

    QVERIFY(run.CloseWithEscape(20000));
    CompareFields(ReadStore(path), SomeFields());
    QCOMPARE(run.Lines(), QStringList());
  }

  // Replaced by something too large to be a settings file while the window was open: the
  // replacement is kept as it is, and the close says that the fields were not saved.
  void closing_leavesTheFileAloneAndSaysSo_whenFileWasReplacedByATooLargeOne() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.conf"));
    SettingsStore(SettingsStore::IniFile{path}).Write(DefaultFields());
    WindowRun run(path);
    QVERIFY(run.Open(5000));
    run.Type(SomeFields());
    const QByteArray replacement = RandomBytes(2 * kMaxSettingsFileBytes);
    QVERIFY(WriteFile(path, replacement));

    QVERIFY(run.CloseWithEscape(20000));
    QVERIFY(ReadAll(path) == replacement);
    QVERIFY2(run.Lines().size() == 1 && OneLineSays(run.Lines(), path, QStringLiteral("not saved")),
             qPrintable(run.Lines().join(QLatin1Char('\n'))));
  }

  void window_opensAndCloses_keepingTheStoredFields_whenMediumRefusesWrites_data() {
    QTest::addColumn<QString>("medium");
    QTest::newRow("read-only") << QStringLiteral("read-only");
    QTest::newRow("full") << QStringLiteral("full");
  }

  void window_opensAndCloses_keepingTheStoredFields_whenMediumRefusesWrites() {
    QFETCH(QString, medium);
    if (!g_privateMounts) QSKIP("no mount namespace of our own on this machine");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Local AppWizard-Generated Applications"));
    const QString path = folder + QStringLiteral("/velmora.conf");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(MountSmallFileSystem(folder, "size=256k,mode=0755"));
    const auto unmount = qScopeGuard([&folder] { Unmount(folder); });
    SettingsStore(SettingsStore::IniFile{path}).Write(SomeFields());
    const QByteArray before = [&path] {
      QFile file(path);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!before.isEmpty());

    if (medium == QLatin1String("read-only")) {
      QVERIFY(RemountReadOnly(folder));
    } else {
      // Fill every block that is left.
      QFile filler(folder + QStringLiteral("/filler"));
      QVERIFY(filler.open(QIODevice::WriteOnly));
      const QByteArray chunk(4096, 'f');
      while (filler.write(chunk) == chunk.size() && filler.flush()) {
      }
    }

    {
      WindowRun run(path);
      QVERIFY(run.Open(5000));
      CompareFields(run.Shown(), SomeFields());
      run.Type(StoredFields{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                            QStringLiteral("4")});
      QVERIFY(run.CloseWithEscape(5000));
      // What was typed is lost, but not without a word.
      const QString why = medium == QLatin1String("read-only") ? QStringLiteral("is read-only")
                                                               : QStringLiteral("is full");
      QVERIFY2(run.Lines().size() == 1 && OneLineSays(run.Lines(), path, why),
               qPrintable(run.Lines().join(QLatin1Char('\n'))));
    }
    // The new fields could not be kept; the old ones must not be lost either.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    CompareFields(ReadStore(path), SomeFields());
  }
};

int main(int argc, char** argv) {
  // Must happen while the process has a single thread.
  g_privateMounts = EnterPrivateMountNamespace();
  QApplication app(argc, argv);
  TestSettingsFaults test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_faults.moc"
