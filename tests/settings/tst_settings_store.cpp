// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store on real files: what a clean profile gives, that every text survives a
// round trip through the file unchanged, that damaged or unwritable stores never hurt, that
// nothing but a plain file of its own is ever read or written, and that a lock left behind
// never keeps a save waiting.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

#include "settings/settings_store.h"
#include "support/test_files.h"

using namespace velmora::test;
using velmora::DefaultFields;
using velmora::SettingsStore;
using velmora::StoredFields;

// The table of damaged files has a column of this type, and QTest carries it by its meta type. It
// stands at global scope because the macro specialises a Qt template.
Q_DECLARE_METATYPE(StoredFields)

namespace {

// The user's configuration folder as Qt sees it, on Linux XDG_CONFIG_HOME or else ~/.config. Tests
// that open a store by program name really write there, so the environment of the run decides
// which files they touch.
QString ConfigHome() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Spells out the expected path by hand instead of asking the store, so a changed folder or file
// name in the store makes the location tests fail.
QString NativeFilePath(const QString& applicationName) {
  return ConfigHome() + QStringLiteral("/Local AppWizard-Generated Applications/") +
         applicationName + QStringLiteral(".conf");
}

// Reads what a file holds through a path no store has seen yet, so the values come from
// parsing the file itself and not from anything kept in memory.
StoredFields ReadFromFreshCopy(const QString& path, const StoredFields& fallback) {
  // Counts over the whole run, so each call gets a new name such as store.conf.copy1, then
  // store.conf.copy2. QSettings shares parsed content between objects on the same path, which a
  // new path avoids.
  static int copies = 0;
  const QString copy = path + QStringLiteral(".copy%1").arg(++copies);
  // QFile::copy does not overwrite, so a copy left by an earlier run under the same name has to go
  // first.
  QFile::remove(copy);
  // A file that was not there also ends up as the fallback, so callers pass texts that differ from
  // what they expect to find.
  if (!QFile::copy(path, copy)) return fallback;
  SettingsStore store(SettingsStore::IniFile{copy});
  return store.Read(fallback);
}

// Four texts that differ from each other and from the defaults, so a result shows which field came
// from the fallback and whether two were swapped.
StoredFields Fallback() {
  return StoredFields{QStringLiteral("fb-start"), QStringLiteral("fb-current"),
                      QStringLiteral("fb-end"), QStringLiteral("fb-step")};
}

// Compares field by field, so a failure points at the field. QCOMPARE returns from this helper
// alone: the test is marked as failed but its later lines still run.
void CompareFields(const StoredFields& actual, const StoredFields& expected) {
  QCOMPARE(actual.start, expected.start);
  QCOMPARE(actual.current, expected.current);
  QCOMPARE(actual.end, expected.end);
  QCOMPARE(actual.step, expected.step);
}

StoredFields Typed() {
  return StoredFields{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
}

// What a path is, without following a link: its type and, for a device, which one.
QString NodeAt(const QString& path) {
  struct stat info {};
  // Any failure of lstat counts as absent. A link is described as a link and not as its target, so
  // callers that care about the target have to pass the target's own path.
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return QStringLiteral("absent");
  // The type is printed in octal: a FIFO gives "mode 10000 device 0:0" and the null device "mode
  // 20000 device 1:3". Permissions and content are left out, so content needs a check of its own.
  return QStringLiteral("mode %1 device %2:%3")
      .arg(info.st_mode & S_IFMT, 0, 8)
      .arg(major(info.st_rdev))
      .arg(minor(info.st_rdev));
}

// A store whose lines for the user are kept in `lines`.
struct ReportingStore {
  // The callback keeps the address of this object, so the object has to stay where it was made for
  // as long as the store lives.
  explicit ReportingStore(const QString& path)
      : store(SettingsStore::IniFile{path}, [this](const QString& line) { lines << line; }) {}
  // Declared before the store so that it is built first and destroyed last: the store can then
  // report a line even while it is being made or taken down.
  QStringList lines;
  SettingsStore store;
};

// Every one of `lines` names `path` and says `why`, and there are `count` of them.
bool LinesSay(const QStringList& lines, int count, const QString& path, const QString& why) {
  // The count is checked first, since the loop alone would accept an empty list whatever was
  // expected.
  if (lines.size() != count) return false;
  for (const QString& line : lines)
    if (!line.contains(path) || !line.contains(why)) return false;
  return true;
}

// The pid of a process that has ended.
qint64 PidOfEndedProcess() {
  QProcess process;
  process.start(QStringLiteral("true"), {});
  process.waitForFinished();
  return process.processId() > 0 ? process.processId() : 0;
}

}  // namespace

// Two kinds of stores are used. Those opened by program name share one folder in the configuration
// home, so each test takes a name of its own there; those opened with IniFile work in a temporary
// folder of the test.
class TestSettingsStore : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void location_isUnderCompanyKeyAndApplicationName_inConfigHome() {
    SettingsStore store(QStringLiteral("velmora"));
    QCOMPARE(store.Location(), NativeFilePath(QStringLiteral("velmora")));
  }

  void read_givesDefaultsAndCreatesFolder_whenProfileIsClean() {
    const QString name = QStringLiteral("CleanProfile");
    const QString folder = QFileInfo(NativeFilePath(name)).absolutePath();
    // Clears the folder for all program names, not just this one, so a test must not count on a
    // file that another left there.
    QDir(folder).removeRecursively();

    SettingsStore store(name);
    CompareFields(store.Read(DefaultFields()), DefaultFields());
    // Pins the default texts themselves. The comparison above would pass with any defaults, as
    // long as the store gave the same ones.
    CompareFields(DefaultFields(), StoredFields{QStringLiteral("433000"), QStringLiteral("433000"),
                                                QStringLiteral("433200"), QStringLiteral("1")});
    QVERIFY(QFileInfo(folder).isDir());
    // Nothing is written by reading.
    QVERIFY(!QFileInfo::exists(NativeFilePath(name)));
  }

  void write_keepsEachProgramNameApart_whenTwoNamesShareTheProfile() {
    const StoredFields first{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                             QStringLiteral("4")};
    const StoredFields other{QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                             QStringLiteral("8")};
    // Both stores are temporaries that end with their statement, so the two files are read only
    // after their writers are gone.
    SettingsStore(QStringLiteral("velmoraApart")).Write(first);
    SettingsStore(QStringLiteral("Other")).Write(other);

    QVERIFY(QFileInfo::exists(NativeFilePath(QStringLiteral("Other"))));
    CompareFields(ReadFromFreshCopy(NativeFilePath(QStringLiteral("velmoraApart")), Fallback()),
                  first);
    CompareFields(ReadFromFreshCopy(NativeFilePath(QStringLiteral("Other")), Fallback()), other);
  }

  void write_storesSectionDataWithFourNamedValues() {
    const QString name = QStringLiteral("Named");
    SettingsStore(name).Write(StoredFields{QStringLiteral("10"), QStringLiteral("11"),
                                           QStringLiteral("12"), QStringLiteral("13")});
    QFile file(NativeFilePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.startsWith("[Data]\n"), text.constData());
    // The newline is part of each searched text, so FreqStart=10 does not match a longer number
    // such as 100. The order of the four lines is left open.
    for (const char* line : {"FreqStart=10\n", "FreqCurrent=11\n", "FreqEnd=12\n", "FreqStep=13\n"})
      QVERIFY2(text.contains(line), line);
  }

  // Most rows hold something with a meaning of its own in an INI file or in the notation of
  // QSettings, which has to be escaped when written to come back as plain text.
  void roundTrip_returnsTextUnchanged_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("letters") << QStringLiteral("abc");
    QTest::newRow("decimal") << QStringLiteral("433.5");
    QTest::newRow("negative") << QStringLiteral("-5");
    QTest::newRow("long") << QString(10000, QLatin1Char('7'));
    QTest::newRow("non-ascii") << QStringLiteral("433 kHz — ünïcödé ✓");
    // These characters take two UTF-16 units each in a QString, so both halves have to survive
    // together.
    QTest::newRow("outside the BMP") << QStringLiteral("📻 433 \U0001F50A");
    // A leading @ is how QSettings marks values that are not texts. Without an escape these would
    // come back as another type or as nothing.
    QTest::newRow("at Invalid") << QStringLiteral("@Invalid()");
    QTest::newRow("at ByteArray") << QStringLiteral("@ByteArray(433)");
    QTest::newRow("at Variant") << QStringLiteral("@Variant(\\0\\0\\0\\x7f)");
    QTest::newRow("double at") << QStringLiteral("@@x");
    QTest::newRow("lone at") << QStringLiteral("@");
    // An unquoted comma separates list items, so this would come back as three values instead of
    // one text.
    QTest::newRow("commas") << QStringLiteral("433,000,1");
    QTest::newRow("trailing comma") << QStringLiteral("433,");
    QTest::newRow("quotes") << QStringLiteral("\"433\" and \"");
    QTest::newRow("semicolon") << QStringLiteral("433;comment");
    QTest::newRow("hash") << QStringLiteral("#433");
    // Ends in a single backslash, which would run into whatever follows it on the line if it were
    // written unescaped.
    QTest::newRow("backslashes") << QStringLiteral("C:\\433\\\\x\\");
    // The text holds real backslashes, so it must not come back as the letter A and a line break.
    QTest::newRow("escape look-alike") << QStringLiteral("\\x41\\n");
    QTest::newRow("newlines") << QStringLiteral("433\n000\r\n1\r");
    QTest::newRow("tab and control") << QStringLiteral("\t433\x01\x7f");
    QTest::newRow("equals and section") << QStringLiteral("=[Data]\nFreqStart=1");
    // Spaces at the ends are dropped from an unquoted value, so this row and the next one need the
    // quotes.
    QTest::newRow("surrounding spaces") << QStringLiteral("  433  ");
    QTest::newRow("only spaces") << QStringLiteral("   ");
  }

  void roundTrip_returnsTextUnchanged() {
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.conf"));
    // Puts the text alone, after a letter and before one, so its special characters stand at the
    // start, at the end and inside a value: @ is tried as @, c@ and @e.
    const StoredFields written{text, QStringLiteral("c") + text, text + QStringLiteral("e"), text};
    SettingsStore(SettingsStore::IniFile{path}).Write(written);

    // With this fallback a lost value is visible even in the row for the empty text: it would come
    // back as fb-start instead of an empty one.
    CompareFields(ReadFromFreshCopy(path, Fallback()), written);
  }

  void read_givesWhatIsReadableAndFallbackForTheRest_whenFileIsDamaged_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<StoredFields>("expected");
    const StoredFields fb = Fallback();

    QByteArray garbage;
    // A fixed formula gives the same bytes in each run, starting 7, 138, 13. As 131 is odd, each
    // 256 bytes in a row hold every byte value once.
    for (int i = 0; i < 4096; ++i) garbage.append(static_cast<char>((i * 131 + 7) % 256));
    QTest::newRow("binary garbage") << garbage << fb;
    QTest::newRow("zero bytes") << QByteArray(512, '\0') << fb;
    QTest::newRow("empty file") << QByteArray() << fb;
    QTest::newRow("cut in the section name") << QByteArray("[Da") << fb;
    // The last line has no newline. What is there of it is taken as it stands, so the start is
    // 4330, while the two fields that were cut off come from the fallback.
    QTest::newRow("cut in a value")
        << QByteArray("[Data]\nFreqCurrent=433017\nFreqStart=4330")
        << StoredFields{QStringLiteral("4330"), QStringLiteral("433017"), fb.end, fb.step};
    // A key without a value, a value without a key and stray bytes are passed over, and the two
    // good lines after them are still read.
    QTest::newRow("odd lines")
        << QByteArray("[Data]\nFreqStart\n=orphan\n\x01\x02\x03\nFreqEnd=433100\nFreqStep=5\n[broken\n"
                      "=\n")
        << StoredFields{fb.start, fb.current, QStringLiteral("433100"), QStringLiteral("5")};
    // The bare comma makes a list and the @ forms stand for typed values. None of the four is a
    // plain text, so each field falls back.
    QTest::newRow("values that are not texts")
        << QByteArray("[Data]\nFreqStart=1,2\nFreqCurrent=@Invalid()\nFreqEnd=@ByteArray(9)\n"
                      "FreqStep=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
        << fb;
    // The right key in the wrong section does not count.
    QTest::newRow("other section only")
        << QByteArray("[General]\nFreqStart=1\n") << fb;
  }

  void read_givesWhatIsReadableAndFallbackForTheRest_whenFileIsDamaged() {
    QFETCH(QByteArray, content);
    QFETCH(StoredFields, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.conf"));
    QVERIFY(WriteFile(path, content));

    SettingsStore store(SettingsStore::IniFile{path});
    // Read through the same store that writes below, so the store has already met the damage when
    // it has to save over it.
    CompareFields(store.Read(Fallback()), expected);

    // The next ending repairs the store: the new values are kept.
    const StoredFields next{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                            QStringLiteral("4")};
    store.Write(next);
    CompareFields(ReadFromFreshCopy(path, Fallback()), next);
  }

  void readAndWrite_giveFallbackAndKeepNothing_whenStoreCannotBeWritten_data() {
    QTest::addColumn<QString>("obstacle");
    // Both fail even for root, unlike a folder without write permission.
    QTest::newRow("a file where the folder should be") << QStringLiteral("folder-is-a-file");
    QTest::newRow("a folder where the file should be") << QStringLiteral("file-is-a-folder");
  }

  void readAndWrite_giveFallbackAndKeepNothing_whenStoreCannotBeWritten() {
    QFETCH(QString, obstacle);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Local AppWizard-Generated Applications"));
    const QString path = folder + QStringLiteral("/velmora.conf");
    // In the first case a plain file takes the place of the parent folder. In the other, mkpath
    // makes a folder at the very path of the settings file.
    if (obstacle == QLatin1String("folder-is-a-file"))
      QVERIFY(WriteFile(folder, "not a folder"));
    else
      QVERIFY(QDir().mkpath(path));

    {
      ReportingStore reporting(path);
      CompareFields(reporting.store.Read(Fallback()), Fallback());
      QVERIFY(!reporting.store.Write(Typed()));
      // Nothing is lost without a word: one line names the file and what stands in the way.
      const QString why = obstacle == QLatin1String("folder-is-a-file")
                              ? folder + QStringLiteral(" is a file, not a folder")
                              : QStringLiteral("is a folder, not a regular file");
      // Reading may have reported something too, so the line about saving is taken from the end of
      // the list.
      const QString& saveLine = reporting.lines.constLast();
      QVERIFY2(saveLine.contains(QStringLiteral("not saved to ") + path) && saveLine.contains(why),
               qPrintable(reporting.lines.join(QLatin1Char('\n'))));
    }
    // A second store on the same path must not find the values that the first one could not save.
    SettingsStore again(SettingsStore::IniFile{path});
    CompareFields(again.Read(Fallback()), Fallback());
  }

  void readAndWrite_leaveThePathAloneAndSayWhy_whenItIsNotAPlainFile_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("why");
    QTest::newRow("FIFO at the file") << QStringLiteral("fifo") << QStringLiteral("is a FIFO, not a regular file");
    QTest::newRow("FIFO at the lock") << QStringLiteral("fifo lock") << QStringLiteral("is a FIFO, not a regular file");
    QTest::newRow("link to a device node")
        << QStringLiteral("device link") << QStringLiteral("is a character device, not a regular file");
    QTest::newRow("2 MiB file") << QStringLiteral("large") << QStringLiteral("is 2097152 bytes");
    QTest::newRow("2 MiB lock") << QStringLiteral("large lock") << QStringLiteral("is 2097152 bytes");
  }

  void readAndWrite_leaveThePathAloneAndSayWhy_whenItIsNotAPlainFile() {
    QFETCH(QString, obstacle);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.conf"));
    const QString lock = path + QStringLiteral(".lock");
    const QByteArray fields("[Data]\nFreqStart=5\nFreqCurrent=6\nFreqEnd=7\nFreqStep=8\n");
    // The opening lines are 18 bytes long, so the total is exactly 2097152. They are valid
    // settings: a store that parsed the file in spite of its size would give a step of 9 and not
    // fb-step.
    const QByteArray large = "[Data]\nFreqStep=9\n" + QByteArray(2 * 1024 * 1024 - 18, '#');
    QString blocked = path;
    if (obstacle == QLatin1String("fifo")) {
      // Opening a FIFO to read normally waits for a writer, so a store that did not look at the
      // file type first could hang here.
      QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (obstacle == QLatin1String("fifo lock")) {
      QVERIFY(WriteFile(path, fields));
      // The settings file itself is good and holds 5 to 8, yet the fallback is expected below: a
      // lock path that is not a plain file stops reading as well as saving.
      QVERIFY(::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0);
      blocked = lock;
    } else if (obstacle == QLatin1String("device link")) {
      // A private null device, made here and never the system's own.
      const QString device = dir.filePath(QStringLiteral("null-device"));
      // Ordinary users may not make device nodes, so the row is skipped there and does not fail.
      if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        QSKIP("device nodes cannot be made here (needs CAP_MKNOD)");
      QVERIFY(QFile::link(device, path));
      // Watches the device itself, because NodeAt on the settings path would only describe the
      // link.
      blocked = device;
    } else if (obstacle == QLatin1String("large")) {
      QVERIFY(WriteFile(path, large));
    } else {
      QVERIFY(WriteFile(path, fields));
      QVERIFY(WriteFile(lock, large));
      blocked = lock;
    }
    const QString nodeBefore = NodeAt(blocked);
    // The content is read only in the two lock rows, where the path is a plain file. In the FIFO
    // row this read itself could wait without end.
    const QByteArray fileBefore = obstacle.endsWith(QLatin1String("lock")) ? ReadAll(path) : QByteArray();

    QStringList lines;
    {
      ReportingStore reporting(path);
      CompareFields(reporting.store.Read(Fallback()), Fallback());
      QVERIFY(!reporting.store.Write(Typed()));
      // Copied out because the list goes away with the reporting store at the end of the scope.
      lines = reporting.lines;
    }  // a store going away keeps nothing either

    QCOMPARE(NodeAt(blocked), nodeBefore);
    if (obstacle == QLatin1String("large")) QVERIFY(ReadAll(path) == large);
    if (obstacle.endsWith(QLatin1String("lock"))) QVERIFY(ReadAll(path) == fileBefore);
    // One line when the window opens and one when it ends, each naming the file and why.
    QVERIFY2(LinesSay(lines, 2, path, why), qPrintable(lines.join(QLatin1Char('\n'))));
    // The lock's name begins with the settings path, so the check above would pass with either
    // file. This one makes sure that the first line names the lock.
    if (blocked == lock) QVERIFY(lines.constFirst().contains(lock));
  }

  void read_givesFallback_whenOnlyTheOrganisationWideFileHasTheValues() {
    const QString organisationFile =
        ConfigHome() + QStringLiteral("/Local AppWizard-Generated Applications.conf");
    // By default QSettings looks in this file for keys missing from the program's own file. The
    // numbers 96 to 99 appear nowhere else here, so they would give such a lookup away.
    const QByteArray organisationWide("[Data]\nFreqStart=96\nFreqCurrent=97\nFreqEnd=98\nFreqStep=99\n");
    QVERIFY(WriteFile(organisationFile, organisationWide));
    const QString name = QStringLiteral("WithoutFallbacks");
    QVERIFY(WriteFile(NativeFilePath(name), "[Data]\nFreqStart=5\n"));

    {
      SettingsStore store(name);
      const StoredFields fallback = Fallback();
      // The program's own file holds just the start, so the other three have to come from the
      // fallback passed in.
      CompareFields(store.Read(fallback), StoredFields{QStringLiteral("5"), fallback.current, fallback.end, fallback.step});
      QVERIFY(store.Write(Typed()));
    }
    QCOMPARE(ReadAll(organisationFile), organisationWide);
    // Removed because it lies in the shared configuration home and not in a temporary folder.
    QFile::remove(organisationFile);
  }

  void location_isTheVelmoraFile_whenProgramNameIsEmpty() {
    QCOMPARE(SettingsStore(QString()).Location(), NativeFilePath(QStringLiteral("velmora")));
  }

  void write_removesTheLockAndSaves_whenTheLockHasNoLivingOwner_data() {
    QTest::addColumn<QByteArray>("lockContent");
    QTest::addColumn<bool>("keptFresh");
    // What a crash between making the lock and writing its owner leaves; touched all the while,
    // it would never grow old enough to count as stale.
    QTest::newRow("empty, kept fresh") << QByteArray() << true;
    QTest::newRow("unreadable owner, kept fresh") << QByteArray("\x01\x02garbage") << true;
    // The lock content is laid out as QLockFile writes it: pid, program name and host name on
    // lines of their own. The host has to be this machine, since a pid says nothing about a
    // process on another one.
    QTest::newRow("owner gone")
        << (QByteArray::number(PidOfEndedProcess()) + "\nvelmora\n" + QSysInfo::machineHostName().toUtf8() + "\n")
        << false;
  }

  void write_removesTheLockAndSaves_whenTheLockHasNoLivingOwner() {
    QFETCH(QByteArray, lockContent);
    QFETCH(bool, keptFresh);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.conf"));
    const QString lock = path + QStringLiteral(".lock");
    QVERIFY(WriteFile(lock, lockContent));

    // Atomic because this thread clears it while the other one reads it in its loop.
    std::atomic<bool> writing{true};
    std::thread toucher([&] {
      const QByteArray lockPath = QFile::encodeName(lock);
      // Touches only a lock that is there; never makes one.
      while (keptFresh && writing) {
        ::utimensat(AT_FDCWD, lockPath.constData(), nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    QStringList lines;
    // Results are carried out of the scope and checked later. A failing QVERIFY returns from the
    // test at once, and destroying a thread that has not been joined ends the whole program.
    bool written = false;
    {
      ReportingStore reporting(path);
      written = reporting.store.Write(Typed());
      lines = reporting.lines;
    }
    // The flag has to be cleared before the join, or the join would wait forever in the rows that
    // keep the lock fresh.
    writing = false;
    toucher.join();

    QVERIFY2(written, qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines, QStringList());
    CompareFields(ReadFromFreshCopy(path, Fallback()), Typed());
    QVERIFY(!QFileInfo::exists(lock));
  }

  void write_keepsNothingAndSaysWho_whenARunningProgramHoldsTheLock() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.conf"));
    const QByteArray before("[Data]\nFreqStep=8\n");
    QVERIFY(WriteFile(path, before));
    // Held by this very process, which is running, so the lock has a living owner and must be
    // respected. It is declared after dir and so is released before the folder is removed.
    QLockFile held(path + QStringLiteral(".lock"));
    QVERIFY(held.lock());

    QStringList lines;
    {
      ReportingStore reporting(path);
      // Reading works while the lock is held; only saving is refused. That is why just one line is
      // expected in the end.
      QCOMPARE(reporting.store.Read(Fallback()).step, QStringLiteral("8"));
      QVERIFY(!reporting.store.Write(Typed()));
      lines = reporting.lines;
    }
    QCOMPARE(ReadAll(path), before);
    const QString owner = QStringLiteral("pid %1").arg(QCoreApplication::applicationPid());
    QVERIFY2(LinesSay(lines, 1, path, owner) && lines.constFirst().contains(held.fileName()),
             qPrintable(lines.join(QLatin1Char('\n'))));
    // The lock belongs to its holder, so a save that was refused must leave it in place.
    QVERIFY(QFileInfo::exists(path + QStringLiteral(".lock")));
  }
};

// Needs no display, but still gives the tests a QCoreApplication, whose applicationPid is the pid
// looked for in the report on a held lock.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
