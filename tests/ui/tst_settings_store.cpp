// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store on real files: what a clean profile gives, that every text survives a
// round trip through the file unchanged, and that damaged or unwritable stores never hurt.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/settings_store.h"

using velmora::DefaultFields;
using velmora::SettingsStore;
using velmora::StoredFields;

// Writes fields through one store and reads them back through another, mostly over a fresh copy of
// the file, so that the file itself is what gets checked. Some tests use the store's native place
// under the configuration folder, the others a temporary folder. Tables of awkward texts and
// damaged files feed the tests that run once per row. The metatype lets such a table carry
// StoredFields as a column.
Q_DECLARE_METATYPE(StoredFields)

namespace {

// The generic location adds no organization or application name, so NativeFilePath can spell out
// the rest itself.
QString ConfigHome() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Built by hand rather than asked of a store, so that Location() is checked against an independent
// path.
QString NativeFilePath(const QString& applicationName) {
  return ConfigHome() + QStringLiteral("/Local AppWizard-Generated Applications/") +
         applicationName + QStringLiteral(".conf");
}

// A failed check here marks the test as failed but returns only from this helper; the calling test
// carries on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Reads what a file holds through a path no store has seen yet, so the values come from
// parsing the file itself and not from anything kept in memory.
StoredFields ReadFromFreshCopy(const QString& path, const StoredFields& fallback) {
  // Counts on through the whole run, so two calls for the same path still get different names,
  // ".copy1" and then ".copy2".
  static int copies = 0;
  const QString copy = path + QStringLiteral(".copy%1").arg(++copies);
  // QFile::copy never overwrites, so a copy left at that name would make it fail.
  QFile::remove(copy);
  // A store that wrote no file therefore shows up as the fallback, which differs from what the
  // tests write.
  if (!QFile::copy(path, copy)) return fallback;
  SettingsStore store(SettingsStore::IniFile{copy});
  return store.Read(fallback);
}

// The order is start, current, end, step, as in every StoredFields here. The four texts differ
// from each other and from the written ones, so a swapped field or one that was not read can be
// told apart.
StoredFields Fallback() {
  return StoredFields{QStringLiteral("fb-start"), QStringLiteral("fb-current"),
                      QStringLiteral("fb-end"), QStringLiteral("fb-step")};
}

// QCOMPARE leaves at the first difference, so the fields after it are not compared.
void CompareFields(const StoredFields& actual, const StoredFields& expected) {
  QCOMPARE(actual.start, expected.start);
  QCOMPARE(actual.current, expected.current);
  QCOMPARE(actual.end, expected.end);
  QCOMPARE(actual.step, expected.step);
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data only fills the table for the
// slot of the same name, which then runs once per row.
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
    // Removed first, so that finding the folder further down proves the store made it.
    QDir(folder).removeRecursively();

    SettingsStore store(name);
    CompareFields(store.Read(DefaultFields()), DefaultFields());
    // The line above compares the defaults with themselves; this one pins their actual values.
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
    // Each store is a temporary that ends with its statement, before the files are looked at.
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
    // The section and key names are the file's format, so the raw bytes are checked. The keys may
    // come in any order, and the newline in each expected line keeps "FreqStart=10" from matching
    // a longer number.
    QVERIFY2(text.startsWith("[Data]\n"), text.constData());
    for (const char* line : {"FreqStart=10\n", "FreqCurrent=11\n", "FreqEnd=12\n", "FreqStep=13\n"})
      QVERIFY2(text.contains(line), line);
  }

  void roundTrip_returnsTextUnchanged_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("letters") << QStringLiteral("abc");
    QTest::newRow("decimal") << QStringLiteral("433.5");
    QTest::newRow("negative") << QStringLiteral("-5");
    QTest::newRow("long") << QString(10000, QLatin1Char('7'));
    QTest::newRow("non-ascii") << QStringLiteral("433 kHz — ünïcödé ✓");
    QTest::newRow("outside the BMP") << QStringLiteral("📻 433 \U0001F50A");
    // QSettings' INI format marks typed values with a leading @. These rows are plain texts that
    // look like such values and must come back as texts.
    QTest::newRow("at Invalid") << QStringLiteral("@Invalid()");
    QTest::newRow("at ByteArray") << QStringLiteral("@ByteArray(433)");
    QTest::newRow("at Variant") << QStringLiteral("@Variant(\\0\\0\\0\\x7f)");
    QTest::newRow("double at") << QStringLiteral("@@x");
    QTest::newRow("lone at") << QStringLiteral("@");
    // An unquoted comma would split the value into a list.
    QTest::newRow("commas") << QStringLiteral("433,000,1");
    QTest::newRow("trailing comma") << QStringLiteral("433,");
    QTest::newRow("quotes") << QStringLiteral("\"433\" and \"");
    // In an INI file a semicolon can start a comment, which would cut the text short.
    QTest::newRow("semicolon") << QStringLiteral("433;comment");
    QTest::newRow("hash") << QStringLiteral("#433");
    QTest::newRow("backslashes") << QStringLiteral("C:\\433\\\\x\\");
    QTest::newRow("escape look-alike") << QStringLiteral("\\x41\\n");
    // Written raw, a line break would end the value and turn the rest into lines of its own.
    QTest::newRow("newlines") << QStringLiteral("433\n000\r\n1\r");
    QTest::newRow("tab and control") << QStringLiteral("\t433\x01\x7f");
    // If this were not escaped, its second line would be read as a FreqStart entry.
    QTest::newRow("equals and section") << QStringLiteral("=[Data]\nFreqStart=1");
    // Spaces around an unquoted INI value are trimmed, so they survive only if the writer protects
    // them.
    QTest::newRow("surrounding spaces") << QStringLiteral("  433  ");
    QTest::newRow("only spaces") << QStringLiteral("   ");
  }

  void roundTrip_returnsTextUnchanged() {
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.conf"));
    // Puts the text alone, after a letter and before one, so that a special character is tried at
    // both ends of a value. For "@" the fields are "@", "c@", "@e" and "@".
    const StoredFields written{text, QStringLiteral("c") + text, text + QStringLiteral("e"), text};
    SettingsStore(SettingsStore::IniFile{path}).Write(written);

    CompareFields(ReadFromFreshCopy(path, Fallback()), written);
  }

  void read_givesWhatIsReadableAndFallbackForTheRest_whenFileIsDamaged_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<StoredFields>("expected");
    const StoredFields fb = Fallback();

    QByteArray garbage;
    // Repeatable garbage: 131 is odd, so the bytes run through all 256 values before repeating, 16
    // times over in 4096. The first three are 7, 138 and 13.
    for (int i = 0; i < 4096; ++i) garbage.append(static_cast<char>((i * 131 + 7) % 256));
    QTest::newRow("binary garbage") << garbage << fb;
    QTest::newRow("zero bytes") << QByteArray(512, '\0') << fb;
    QTest::newRow("empty file") << QByteArray() << fb;
    QTest::newRow("cut in the section name") << QByteArray("[Da") << fb;
    // Nothing marks the last value as cut, so "4330" is taken as it stands; only the two missing
    // keys fall back.
    QTest::newRow("cut in a value")
        << QByteArray("[Data]\nFreqCurrent=433017\nFreqStart=4330")
        << StoredFields{QStringLiteral("4330"), QStringLiteral("433017"), fb.end, fb.step};
    // A key without an equals sign counts as missing, while the good lines after the bad ones are
    // still read.
    QTest::newRow("odd lines")
        << QByteArray("[Data]\nFreqStart\n=orphan\n\x01\x02\x03\nFreqEnd=433100\nFreqStep=5\n[broken\n"
                      "=\n")
        << StoredFields{fb.start, fb.current, QStringLiteral("433100"), QStringLiteral("5")};
    // Unescaped, these parse as a list or a typed value rather than a text, so all four fields
    // fall back.
    QTest::newRow("values that are not texts")
        << QByteArray("[Data]\nFreqStart=1,2\nFreqCurrent=@Invalid()\nFreqEnd=@ByteArray(9)\n"
                      "FreqStep=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
        << fb;
    // The key is right but the section is not, so it must not be picked up.
    QTest::newRow("other section only")
        << QByteArray("[General]\nFreqStart=1\n") << fb;
  }

  void read_givesWhatIsReadableAndFallbackForTheRest_whenFileIsDamaged() {
    QFETCH(QByteArray, content);
    QFETCH(StoredFields, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.conf"));
    WriteFile(path, content);

    SettingsStore store(SettingsStore::IniFile{path});
    CompareFields(store.Read(Fallback()), expected);

    // The next ending repairs the store: the new values are kept.
    const StoredFields next{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                            QStringLiteral("4")};
    // Uses the same store that read the damaged file, as a program does that reads at its start
    // and writes at its end.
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
    // Either way the path cannot be opened as a file: its parent is a file, or the path itself is
    // a folder.
    if (obstacle == QLatin1String("folder-is-a-file"))
      WriteFile(folder, "not a folder");
    else
      QVERIFY(QDir().mkpath(path));

    {
      // The block ends this store before the next one opens the same path, so anything it does on
      // destruction is done by then.
      SettingsStore store(SettingsStore::IniFile{path});
      CompareFields(store.Read(Fallback()), Fallback());
      store.Write(StoredFields{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                               QStringLiteral("4")});
    }
    // Opens the path directly. ReadFromFreshCopy would prove nothing here, since its copy would
    // fail and return the fallback whatever the store did.
    SettingsStore again(SettingsStore::IniFile{path});
    CompareFields(again.Read(Fallback()), Fallback());
  }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include below it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
