// SPDX-License-Identifier: GPL-3.0-or-later
// The search options in the settings file's "Options" section, on real files: written and
// read back, damaged, out-of-range and hand-edited values, and the four fields left alone.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/search_options_store.h"
#include "settings/settings_store.h"

using namespace velmora;

// QTest columns and QFETCH carry values by their meta type, which this gives RecordOptions. The
// macro specialises a Qt template, so it has to stand at global scope, ahead of the first column
// of this type.
Q_DECLARE_METATYPE(velmora::RecordOptions)

namespace {

using Frequencies = std::vector<std::int32_t>;

// One temporary folder for each test or data row, removed with its content when the fixture goes.
// No settings file exists until WriteFile makes one, so a new Fixture is also the case of a first
// run.
struct Fixture {
  QTemporaryDir dir;
  // Built from dir, so dir has to stay declared above it: members are initialised in the order of
  // their declaration.
  QString path = dir.filePath(QStringLiteral("velmora.conf"));

  // Replaces the whole file with these exact bytes, so hand-edited or damaged text gets in as it
  // is. A failed check returns from this helper alone: it marks the test as failed, but the caller
  // goes on.
  void WriteFile(const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
  }

  // Lines add up over repeated ReadOptions calls on the same fixture, so a test that compares them
  // exactly should read once.
  QStringList reports;  // what the store said while reading

  // What a later run reads, through a store of its own.
  SearchOptions ReadOptions() {
    // The callback points back into this fixture. That holds because the store is local and is
    // gone before the fixture can be.
    SettingsStore store(SettingsStore::IniFile{path}, [this](const QString& line) { reports << line; });
    return ReadSearchOptions(store);
  }
};

}  // namespace

// Placed after the unnamed namespace closes, since the macro needs global scope, and before the
// test class, whose list table has a column of this type.
Q_DECLARE_METATYPE(Frequencies)

class SearchOptionsStoreTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The first read has to come before WriteFile, while there is no file at all. The second finds a
  // file that has other settings but no "Options" section; both must give the same defaults.
  void readSearchOptions_givesDefaults_withoutFileOrSection() {
    Fixture f;
    QCOMPARE(f.ReadOptions(), SearchOptions{});
    f.WriteFile("[Data]\nFreqStart=1\n");
    QCOMPARE(f.ReadOptions(), SearchOptions{});
  }

  // The four limited numbers are the highest accepted ones, and 25 is the shortest step time, so a
  // limit that is tighter when reading than when writing shows up here.
  void writeSearchOptions_comesBackUnchanged_andLeavesTheFieldsAlone() {
    Fixture f;
    // Texts that are awkward for the fields: not a number, empty, and one with a comma. The quotes
    // keep 1,2 a single text, as QSettings reads a bare comma as a list separator.
    f.WriteFile("[Data]\nFreqStart=433000\nFreqCurrent=abc\nFreqEnd=\nFreqStep=\"1,2\"\n");
    SearchOptions options;
    options.holdLevel = 32767;
    options.hangTimeMs = 10000;
    options.longestHoldS = 3600;
    // Holds both ends of the 32-bit range. The lowest is spelled as a subtraction because
    // 2147483648, the number behind the minus sign, does not fit a 32-bit int.
    options.skippedFrequencies = {433010, -5, 2147483647, -2147483647 - 1};
    options.receiverDelayMs = 2000;
    options.remoteControl = true;
    options.stepTimeMs = 25;
    {
      // The inner scope ends the writing store before the file is read again, so the options come
      // back through a store that did not write them.
      SettingsStore store(SettingsStore::IniFile{f.path});
      WriteSearchOptions(store, options);
    }
    QCOMPARE(f.ReadOptions(), options);

    SettingsStore store(SettingsStore::IniFile{f.path});
    // A field that is missing from the file comes back as the fallback's text, so getting 433000,
    // abc and 1,2 here means that saving the options kept the "Data" section.
    const StoredFields fields = store.Read(StoredFields{});
    QCOMPARE(fields.start, QStringLiteral("433000"));
    QCOMPARE(fields.current, QStringLiteral("abc"));
    QCOMPARE(fields.end, QString());
    QCOMPARE(fields.step, QStringLiteral("1,2"));

    // Plain decimal text a user can read and edit.
    QFile file(f.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The three lines are looked for as one run right below the section head, so their order
    // counts too. A new key written between them makes this check fail, even if each value is
    // right.
    QVERIFY2(text.contains("[Options]\nHangTimeMs=10000\nHoldLevel=32767\nLongestHoldS=3600\n"), text.constData());
    // The switch is stored as 1 and not as the word true, which the reader takes as off.
    QVERIFY2(text.contains("ReceiverDelayMs=2000\nRemoteControl=1\n"), text.constData());
    QVERIFY2(text.contains("StepTimeMs=25\n"), text.constData());
    // The whole list is one quoted text. The quotes keep its commas from splitting it when
    // QSettings parses the line, and the lowest number appears in its usual form, -2147483648.
    QVERIFY2(text.contains("SkippedFrequencies=\"433010,-5,2147483647,-2147483648\""), text.constData());
  }

  // Written fields keep the options a previous run saved.
  void writingTheFields_keepsTheOptions() {
    // The hold level of 3000 differs from the default of 1024, so an "Options" section lost while
    // the fields were written could not pass unnoticed. The list starts in its bare form, without
    // quotes.
    Fixture f;
    f.WriteFile("[Options]\nHoldLevel=3000\nSkippedFrequencies=433010,433020\n");
    {
      SettingsStore store(SettingsStore::IniFile{f.path});
      store.Read(DefaultFields());
      store.Write(DefaultFields());
    }
    const SearchOptions options = f.ReadOptions();
    QCOMPARE(options.holdLevel, 3000);
    QCOMPARE(options.skippedFrequencies, (Frequencies{433010, 433020}));
  }

  // Remote control is on only for a plain 1: a damaged value leaves it off.
  void readSearchOptions_takesRemoteControl_onlyAsZeroOrOne_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << QByteArray("RemoteControl=1") << true;
    QTest::newRow("0") << QByteArray("RemoteControl=0") << false;
    // The section is there and holds another key, so only the switch itself is missing.
    QTest::newRow("missing") << QByteArray("HoldLevel=5") << false;
    QTest::newRow("2") << QByteArray("RemoteControl=2") << false;
    QTest::newRow("true") << QByteArray("RemoteControl=true") << false;
    QTest::newRow("-1") << QByteArray("RemoteControl=-1") << false;
  }
  void readSearchOptions_takesRemoteControl_onlyAsZeroOrOne() {
    QFETCH(QByteArray, line);
    QFETCH(bool, on);
    Fixture f;
    f.WriteFile("[Options]\n" + line + "\n");
    QCOMPARE(f.ReadOptions().remoteControl, on);
  }

  // The flag needs both SearchIn=list and a ChannelList. The path does not depend on the flag:
  // with SearchIn=range and /tmp/a.csv the result is false together with that path, and the two
  // columns are checked as a pair.
  void readChannelListChoice_takesTheListOnlyWhenSaidAndNamed_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("searchList");
    QTest::addColumn<QString>("path");
    QTest::newRow("nothing: the range") << QByteArray() << false << QString();
    QTest::newRow("a list with its file") << QByteArray("SearchIn=list\nChannelList=/tmp/a b.csv") << true << "/tmp/a b.csv";
    QTest::newRow("the range keeps the file for its names")
        << QByteArray("SearchIn=range\nChannelList=/tmp/a.csv") << false << "/tmp/a.csv";
    QTest::newRow("a list without a file: the range") << QByteArray("SearchIn=list") << false << QString();
    // Upper and lower case count here: List is not list, so the flag stays false while the path is
    // still read.
    QTest::newRow("an unknown word: the range") << QByteArray("SearchIn=List\nChannelList=/tmp/a.csv") << false << "/tmp/a.csv";
  }

  void readChannelListChoice_takesTheListOnlyWhenSaidAndNamed() {
    QFETCH(QByteArray, lines);
    QFETCH(bool, searchList);
    QFETCH(QString, path);
    Fixture f;
    f.WriteFile("[Options]\n" + lines + "\n");
    SettingsStore store(SettingsStore::IniFile{f.path});
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // value at its comma and pass QCOMPARE too many arguments.
    QCOMPARE(ReadChannelListChoice(store), (ChannelListChoice{searchList, path}));
  }

  // Recording is off unless a folder is named; numbers out of range or not plain give their
  // defaults, any format but wav is FLAC.
  void readRecordOptions_fallsBackOnEachDefault_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<velmora::RecordOptions>("expected");
    using velmora::RecordOptions;
    QTest::newRow("nothing: off") << QByteArray() << RecordOptions{};
    // The quotes keep the comma inside the folder name. WAV in capitals is accepted, unlike the
    // case-sensitive word for SearchIn, and a minimum of 0 is a value of its own and not a sign
    // for the default.
    QTest::newRow("all given")
        << QByteArray("RecordDir=\"/home/u/rec, air\"\nRecordFormat=WAV\nRecordPreRollMs=2000\nRecordMinMs=0")
        << RecordOptions{QStringLiteral("/home/u/rec, air"), true, 2000, 0};
    // Each value fails in its own way and falls back alone: ogg gives false, 2001 is one above the
    // accepted 2000 and gives 300, and +5 has a sign and gives 1000. The folder is still taken.
    QTest::newRow("out of range and not plain")
        << QByteArray("RecordDir=/r\nRecordFormat=ogg\nRecordPreRollMs=2001\nRecordMinMs=+5")
        << RecordOptions{QStringLiteral("/r"), false, 300, 1000};
    // No folder is named, so recording is off, yet the minimum is still read: the numbers do not
    // depend on the folder.
    QTest::newRow("highest minimum") << QByteArray("RecordMinMs=60000") << RecordOptions{QString(), false, 300, 60000};
  }
  void readRecordOptions_fallsBackOnEachDefault() {
    QFETCH(QByteArray, lines);
    QFETCH(velmora::RecordOptions, expected);
    Fixture f;
    f.WriteFile("[Options]\n" + lines + "\n");
    SettingsStore store(SettingsStore::IniFile{f.path});
    QCOMPARE(velmora::ReadRecordOptions(store), expected);
  }

  // Every 2 s unless a plain number of 0..60 is given; saving the other options leaves it alone.
  void readPriorityEveryS_fallsBackOnTheDefault_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("expected");
    // The default is 2, while 0 is accepted and stays 0. A number past the end is not pulled back
    // to it: 61 gives 2, not 60.
    QTest::newRow("not given") << QByteArray() << 2;
    QTest::newRow("off") << QByteArray("PriorityEveryS=0") << 0;
    QTest::newRow("the longest") << QByteArray("PriorityEveryS=60") << 60;
    QTest::newRow("too long") << QByteArray("PriorityEveryS=61") << 2;
    QTest::newRow("negative") << QByteArray("PriorityEveryS=-1") << 2;
    QTest::newRow("not plain") << QByteArray("PriorityEveryS=5s") << 2;
  }
  void readPriorityEveryS_fallsBackOnTheDefault() {
    QFETCH(QByteArray, lines);
    QFETCH(int, expected);
    Fixture f;
    f.WriteFile("[Options]\n" + lines + "\n");
    {
      SettingsStore store(SettingsStore::IniFile{f.path});
      QCOMPARE(velmora::ReadPriorityEveryS(store), expected);
      // Saves default search options through the same store, then the file is read again by a new
      // one. The result has to be the same as before, also for a refused value such as 61.
      QVERIFY(WriteSearchOptions(store, SearchOptions{}));
    }
    SettingsStore store(SettingsStore::IniFile{f.path});
    QCOMPARE(velmora::ReadPriorityEveryS(store), expected);
  }

  void writeRecordOptions_comesBackUnchanged_andKeepsTheOptions() {
    Fixture f;
    f.WriteFile("[Options]\nHoldLevel=2000\n");
    // Each of the four values differs from its default of no folder, false, 300 and 1000, so one
    // that was not written would be noticed on reading.
    const velmora::RecordOptions options{QStringLiteral("/home/u/Radio recordings"), true, 0, 2500};
    {
      SettingsStore store(SettingsStore::IniFile{f.path});
      QVERIFY(velmora::WriteRecordOptions(store, options));
    }
    SettingsStore store(SettingsStore::IniFile{f.path});
    QCOMPARE(velmora::ReadRecordOptions(store), options);
    QCOMPARE(ReadSearchOptions(store).holdLevel, 2000);
  }

  // Written beside the other options, which it leaves as they were, and read back the same.
  void writeChannelListChoice_comesBackUnchanged_andKeepsTheOptions() {
    Fixture f;
    f.WriteFile("[Options]\nHoldLevel=2000\n");
    // The path has a comma and a space, so it comes back whole only if it is written in a form
    // that is not split as a list.
    const ChannelListChoice choice{true, QStringLiteral("/home/u/.local/share/velmora/channels/air, band.csv")};
    {
      SettingsStore store(SettingsStore::IniFile{f.path});
      QVERIFY(WriteChannelListChoice(store, choice));
    }
    SettingsStore store(SettingsStore::IniFile{f.path});
    QCOMPARE(ReadChannelListChoice(store), choice);
    QCOMPARE(ReadSearchOptions(store).holdLevel, 2000);
  }

  void readListenChoice_takesOnlyTheThreeWords_data() {
    QTest::addColumn<QByteArray>("lines");
    // The choice travels as an int, which QTest can carry without a meta type declaration for the
    // enum. The test casts it back.
    QTest::addColumn<int>("when");
    QTest::addColumn<QString>("output");
    using When = ListenChoice::When;
    QTest::newRow("nothing: off, the default output") << QByteArray() << int(When::kOff) << QString();
    QTest::newRow("holds") << QByteArray("Listen=holds") << int(When::kHolds) << QString();
    QTest::newRow("always, to an output") << QByteArray("Listen=always\nListenTo=alsa_output.usb-1")
                                          << int(When::kAlways) << "alsa_output.usb-1";
    // The output is read whatever the word says, so turning listening off does not lose the chosen
    // one.
    QTest::newRow("off keeps the output") << QByteArray("Listen=off\nListenTo=x") << int(When::kOff) << "x";
    QTest::newRow("an unknown word: off") << QByteArray("Listen=Always") << int(When::kOff) << QString();
    QTest::newRow("a number: off") << QByteArray("Listen=1") << int(When::kOff) << QString();
  }
  void readListenChoice_takesOnlyTheThreeWords() {
    QFETCH(QByteArray, lines);
    QFETCH(int, when);
    QFETCH(QString, output);
    Fixture f;
    f.WriteFile("[Options]\n" + lines + "\n");
    SettingsStore store(SettingsStore::IniFile{f.path});
    QCOMPARE(ReadListenChoice(store), (ListenChoice{static_cast<ListenChoice::When>(when), output}));
  }

  void writeListenChoice_comesBackUnchanged_andKeepsTheOptions() {
    Fixture f;
    f.WriteFile("[Options]\nHoldLevel=2000\nSearchIn=list\nChannelList=/tmp/a.csv\n");
    // All three go into the same file in turn, so each must replace the one before: the second has
    // an empty output and has to clear "out put", and the last takes the file back to the default
    // choice.
    for (const ListenChoice& choice : {ListenChoice{ListenChoice::When::kAlways, QStringLiteral("out put")},
                                       ListenChoice{ListenChoice::When::kHolds, QString()},
                                       ListenChoice{}}) {
      {
        SettingsStore store(SettingsStore::IniFile{f.path});
        QVERIFY(WriteListenChoice(store, choice));
      }
      SettingsStore store(SettingsStore::IniFile{f.path});
      QCOMPARE(ReadListenChoice(store), choice);
      QCOMPARE(ReadSearchOptions(store).holdLevel, 2000);
      // The list choice shares the section with the listen choice, so it is checked after each
      // write as well.
      QCOMPARE(ReadChannelListChoice(store), (ChannelListChoice{true, QStringLiteral("/tmp/a.csv")}));
    }
  }

  // The defaults are 1024, 0 and 0. Each row gives all three expected numbers, so a key that its
  // line leaves out is expected at its default.
  void readSearchOptions_givesTheDefault_forDamagedOrOutOfRangeValues_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("holdLevel");
    QTest::addColumn<int>("hangTimeMs");
    QTest::addColumn<int>("longestHoldS");
    QTest::newRow("highest values") << QByteArray("HoldLevel=32767\nHangTimeMs=10000\nLongestHoldS=3600") << 32767 << 10000 << 3600;
    QTest::newRow("lowest values") << QByteArray("HoldLevel=0\nHangTimeMs=0\nLongestHoldS=0") << 0 << 0 << 0;
    // Spaces around the number are dropped and the leading zero does not make it octal: 02000 is
    // read as 2000.
    QTest::newRow("leading zeros and spaces") << QByteArray("HoldLevel= 02000 ") << 2000 << 0 << 0;
    QTest::newRow("quoted number") << QByteArray("HangTimeMs=\"300\"") << 1024 << 300 << 0;
    // Each number is one above its highest accepted value. The result is the default and not the
    // nearest limit: 32768 gives 1024, not 32767.
    QTest::newRow("above the range") << QByteArray("HoldLevel=32768\nHangTimeMs=10001\nLongestHoldS=3601") << 1024 << 0 << 0;
    QTest::newRow("negative") << QByteArray("HoldLevel=-1\nHangTimeMs=-100\nLongestHoldS=-1") << 1024 << 0 << 0;
    QTest::newRow("not a number") << QByteArray("HoldLevel=abc\nHangTimeMs=300ms\nLongestHoldS=1e3") << 1024 << 0 << 0;
    QTest::newRow("plus sign, fraction, empty") << QByteArray("HoldLevel=+5\nHangTimeMs=200.5\nLongestHoldS=") << 1024 << 0 << 0;
    // Too many digits for a 64-bit integer must give the default too, not a number that wrapped
    // round into the range.
    QTest::newRow("beyond 64 bits") << QByteArray("HoldLevel=99999999999999999999999") << 1024 << 0 << 0;
    QTest::newRow("a list") << QByteArray("HoldLevel=2000,3000") << 1024 << 0 << 0;
    // QSettings turns this notation into a byte array. It is refused although its content is a
    // valid number, because the value is not a plain text.
    QTest::newRow("a byte array") << QByteArray("HoldLevel=@ByteArray(2000)") << 1024 << 0 << 0;
    QTest::newRow("one bad value leaves the others") << QByteArray("HoldLevel=x\nHangTimeMs=500") << 1024 << 500 << 0;
  }

  void readSearchOptions_givesTheDefault_forDamagedOrOutOfRangeValues() {
    QFETCH(QByteArray, line);
    QFETCH(int, holdLevel);
    QFETCH(int, hangTimeMs);
    QFETCH(int, longestHoldS);
    Fixture f;
    f.WriteFile("[Options]\n" + line + "\n");
    const SearchOptions options = f.ReadOptions();
    QCOMPARE(options.holdLevel, holdLevel);
    QCOMPARE(options.hangTimeMs, hangTimeMs);
    QCOMPARE(options.longestHoldS, longestHoldS);
  }

  // The default is 0 and the highest accepted delay is 2000, so 2001 gives 0 and is not cut to
  // 2000.
  void readSearchOptions_takesTheReceiverDelay_onlyInItsRange_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("350 ms") << QByteArray("350") << 350;
    QTest::newRow("2000 ms") << QByteArray("2000") << 2000;
    QTest::newRow("2001 ms") << QByteArray("2001") << 0;
    QTest::newRow("negative") << QByteArray("-10") << 0;
    QTest::newRow("with a unit") << QByteArray("300ms") << 0;
  }

  void readSearchOptions_takesTheReceiverDelay_onlyInItsRange() {
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    Fixture f;
    f.WriteFile("[Options]\nReceiverDelayMs=" + value + "\n");
    QCOMPARE(f.ReadOptions().receiverDelayMs, expected);
  }

  // Only the three step times are taken; anything else is the usual 100 ms.
  void readSearchOptions_takesTheStepTime_onlyAs100_50Or25_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing") << QByteArray("HoldLevel=2000") << 100;
    QTest::newRow("100 ms") << QByteArray("StepTimeMs=100") << 100;
    QTest::newRow("50 ms") << QByteArray("StepTimeMs=50") << 50;
    QTest::newRow("25 ms") << QByteArray("StepTimeMs=25") << 25;
    // A value between two accepted ones is not rounded to a neighbour; 75 gives the default. The
    // last row shows that numbers are compared and not texts: 025 counts as 25.
    QTest::newRow("between them") << QByteArray("StepTimeMs=75") << 100;
    QTest::newRow("shorter than 25") << QByteArray("StepTimeMs=10") << 100;
    QTest::newRow("longer than 100") << QByteArray("StepTimeMs=200") << 100;
    QTest::newRow("zero") << QByteArray("StepTimeMs=0") << 100;
    QTest::newRow("negative") << QByteArray("StepTimeMs=-25") << 100;
    QTest::newRow("with a unit") << QByteArray("StepTimeMs=25ms") << 100;
    QTest::newRow("leading zero") << QByteArray("StepTimeMs=025") << 25;
  }
  void readSearchOptions_takesTheStepTime_onlyAs100_50Or25() {
    QFETCH(QByteArray, line);
    QFETCH(int, expected);
    Fixture f;
    f.WriteFile("[Options]\n" + line + "\n");
    QCOMPARE(f.ReadOptions().stepTimeMs, expected);
  }

  // Two kinds of trouble are told apart. One bad entry empties the whole list without a report, so
  // 433010,abc does not leave 433010 behind; a list that is merely too long is cut and reported.
  void readSearchOptions_readsBothListForms_andRefusesDamagedLists_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<Frequencies>("expected");
    QTest::addColumn<QStringList>("reports");
    QTest::newRow("quoted text") << QByteArray("\"433010,433020\"") << Frequencies{433010, 433020} << QStringList{};
    QTest::newRow("bare commas") << QByteArray("433010,433020") << Frequencies{433010, 433020} << QStringList{};
    QTest::newRow("one frequency") << QByteArray("433010") << Frequencies{433010} << QStringList{};
    QTest::newRow("spaces around the numbers") << QByteArray("433010 , 433020") << Frequencies{433010, 433020} << QStringList{};
    // The empty piece after the last comma is passed over and does not count as a damaged entry.
    QTest::newRow("trailing comma") << QByteArray("433010,") << Frequencies{433010} << QStringList{};
    // The first of two equal entries keeps its place, so 5,7,5 gives 5,7.
    QTest::newRow("duplicates kept once") << QByteArray("5,7,5") << Frequencies{5, 7} << QStringList{};
    QTest::newRow("negative and extreme") << QByteArray("-2147483648,2147483647") << Frequencies{-2147483647 - 1, 2147483647} << QStringList{};
    QTest::newRow("empty") << QByteArray("") << Frequencies{} << QStringList{};
    QTest::newRow("a word in the list") << QByteArray("433010,abc") << Frequencies{} << QStringList{};
    QTest::newRow("beyond 32 bits") << QByteArray("433010,2147483648") << Frequencies{} << QStringList{};
    QTest::newRow("a fraction") << QByteArray("433010.5") << Frequencies{} << QStringList{};
    QTest::newRow("semicolons") << QByteArray("\"433010;433020\"") << Frequencies{} << QStringList{};
    QByteArray thousand, thousandAndOne;
    // Gives 433000, to 433999, with a comma after the last one too, so adding "1" makes entry
    // number 1001 without another separator.
    for (int i = 0; i < 1000; ++i) thousand += QByteArray::number(433000 + i) + ',';
    thousandAndOne = thousand + "1";
    Frequencies expected;
    for (int i = 0; i < 1000; ++i) expected.push_back(433000 + i);
    QTest::newRow("1000 frequencies") << thousand << expected << QStringList{};
    // Past the limit the first 1000 are kept, not none, and that is said once.
    QTest::newRow("1001 frequencies")
        << thousandAndOne << expected
        << QStringList{QStringLiteral("velmora: the skipped frequencies list has 1001 frequencies, more than its "
                                      "limit of 1000: the first 1000 are kept")};
    // The text has 1003 entries: the thousand, then 1, 1 and 433000. The last two repeat earlier
    // ones, so the report says 1001: duplicates are left out of the count past the limit as well.
    QTest::newRow("1001 with duplicates past the limit")
        << thousandAndOne + ",1,433000" << expected
        << QStringList{QStringLiteral("velmora: the skipped frequencies list has 1001 frequencies, more than its "
                                      "limit of 1000: the first 1000 are kept")};
  }

  void readSearchOptions_readsBothListForms_andRefusesDamagedLists() {
    QFETCH(QByteArray, value);
    QFETCH(Frequencies, expected);
    QFETCH(QStringList, reports);
    Fixture f;
    // A valid hold level stands beside each list, so a refused or shortened list can be seen to
    // leave the other options alone.
    f.WriteFile("[Options]\nHoldLevel=2000\nSkippedFrequencies=" + value + "\n");
    const SearchOptions options = f.ReadOptions();
    QCOMPARE(options.skippedFrequencies, expected);
    QCOMPARE(options.holdLevel, 2000);
    QCOMPARE(f.reports, reports);
  }
};

// Runs the class with a QCoreApplication, so no display is needed. The include below supplies the
// meta object code that Q_OBJECT asks for in a source file.
QTEST_GUILESS_MAIN(SearchOptionsStoreTest)
#include "tst_search_options_store.moc"
