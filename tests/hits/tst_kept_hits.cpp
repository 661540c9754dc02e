// SPDX-License-Identifier: GPL-3.0-or-later
// The hits kept between runs, on real files in a temporary folder, through the real writer.
#include <QtTest>

#include <QTemporaryDir>
#include <sstream>
#include <sys/stat.h>

#include "hits/kept_hits.h"
#include "writer/file_writer.h"
#include "support/test_files.h"

using velmora::Hit;
using velmora::KeptHitsFile;
using velmora::LocalTimestamp;
using namespace velmora::test;

namespace {

// Milliseconds since the epoch, so the instant is 19:15:03 UTC; the 3600 seconds of offset given
// beside it below make it read 20:15:03+01:00.
constexpr std::int64_t kWinterEvening = 1797621303000;  // 2026-12-18 20:15:03 at UTC+01:00
// Compared byte for byte with what the writer puts at the top of a new file, so a column added or
// moved there has to be changed here and in Row too.
const QByteArray kHeader = "began,frequency_khz,peak,seconds,channel,recording,run\n";

// One kept row that differs from the others only in `n`, in its second and in the last digit of
// its frequency: Row(3) began at 20:15:03 on 433003 kHz. `n` has to be a single digit, as 10 would
// give the seconds "010".
QByteArray Row(int n) {
  return "2026-12-18T20:15:0" + QByteArray::number(n) + "+01:00,43300" + QByteArray::number(n) +
         ",1000,0.1,,,2026-12-18T20:00:00+01:00\n";
}

// Puts hits into one comparable string, frequency/peak/seconds/channel/run, in the order they were
// read. A run time of zero, as a file without a run column gives, shows as "?"; an empty channel
// leaves two slashes together. The recording is not part of it, so these comparisons don't cover
// that column.
QString Describe(const std::vector<Hit>& hits) {
  QStringList out;
  for (const Hit& hit : hits) {
    out << QStringLiteral("%1/%2/%3/%4/%5")
               .arg(hit.frequencyKHz)
               .arg(hit.peak)
               .arg(velmora::DurationSecondsText(hit), hit.channel)
               .arg(hit.run.msSinceEpoch == 0 ? QStringLiteral("?") : velmora::Iso8601Text(hit.run));
  }
  return out.join(QLatin1Char(' '));
}

}  // namespace

class KeptHitsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void keptHitsPath_followsXdgStateHome_data() {
    QTest::addColumn<QByteArray>("stateHome");  // "-": unset
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath();
    QTest::newRow("set") << QByteArray("/srv/state") << "velmora" << "/srv/state/velmora/hits.csv";
    QTest::newRow("unset") << QByteArray("-") << "velmora" << home + "/.local/state/velmora/hits.csv";
    QTest::newRow("relative counts as unset") << QByteArray("state") << "velmora"
                                              << home + "/.local/state/velmora/hits.csv";
    QTest::newRow("a copy under another name") << QByteArray("/s") << "scanner" << "/s/scanner/hits.csv";
    QTest::newRow("no name") << QByteArray("/s") << "" << "/s/velmora/hits.csv";
  }
  void keptHitsPath_followsXdgStateHome() {
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, program);
    QFETCH(QString, expected);
    // qgetenv gives an empty array both for an unset variable and for one set to nothing; `wasSet`
    // tells them apart, so that the environment is put back exactly.
    const QByteArray before = qgetenv("XDG_STATE_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    if (stateHome == "-") qunsetenv("XDG_STATE_HOME");
    else qputenv("XDG_STATE_HOME", stateHome);
    const QString path = velmora::KeptHitsPath(program);
    // Put back before the comparison: a failing QCOMPARE leaves the function at once and would
    // pass the changed variable on to the tests that follow.
    if (wasSet) qputenv("XDG_STATE_HOME", before);
    else qunsetenv("XDG_STATE_HOME");
    QCOMPARE(path, expected);
  }

  // What the next start reads back from files as this program, an older one or a user left
  // them; what it does not understand stays in the file.
  void readKeptHits_readsWhatItUnderstands_andLeavesTheRest_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("hits");
    QTest::addColumn<int>("notUnderstood");
    // Empty content means that no file is written at all, so this row is the first start, with
    // nothing kept yet.
    QTest::newRow("nothing there") << QByteArray() << "" << 0;
    QTest::newRow("header only") << kHeader << "" << 0;
    // A line break inside quotes doesn't end the row and a doubled quote stands for one, so three
    // lines of text after the header make two hits. The 2.35 has to come back unrounded.
    QTest::newRow("own rows, quoted name with a comma and a line break")
        << kHeader + "2026-12-18T20:15:03+01:00,433030,20000,2.3,\"Gate, \"\"north\"\"\nyard\",2026-12-18/201503_433030kHz.flac,2026-12-18T20:00:00+01:00\n"
                     "2026-12-18T20:16:03+01:00,433090,4000,2.35,,,2026-12-18T20:00:00+01:00\n"
        << "433030/20000/2.3/Gate, \"north\"\nyard/2026-12-18T20:00:00+01:00 "
           "433090/4000/2.35//2026-12-18T20:00:00+01:00"
        << 0;
    // Columns are found by their header names and not by position: here the run is sixth, where
    // newer files have the recording.
    QTest::newRow("kept before hits had recordings")
        << QByteArray("began,frequency_khz,peak,seconds,channel,run\n"
                      "2026-12-18T20:15:03+01:00,433030,20000,2.3,Gate,2026-12-18T20:00:00+01:00\n")
        << "433030/20000/2.3/Gate/2026-12-18T20:00:00+01:00" << 0;
    QTest::newRow("columns of the hits file only, in another order, CRLF")
        << QByteArray("seconds,began,frequency_khz,peak\r\n0.5,2026-12-18T20:15:03+01:00,433150,900\r\n")
        << "433150/900/0.5//?" << 0;
    // The three bad rows have a word for the time, three decimals in the seconds, and no
    // frequency. The good row among them shows that reading goes on after a bad one.
    QTest::newRow("bad rows counted, good ones read")
        << kHeader + "yesterday,433030,1,0.1,,,\n" + Row(1) + "2026-12-18T20:15:03+01:00,433030,1,0.123,,,\n" +
               "2026-12-18T20:15:03+01:00,,1,0.1,,,\n"
        << "433001/1000/0.1//2026-12-18T20:00:00+01:00" << 3;
    QTest::newRow("last row without a line end") << kHeader + Row(1).chopped(1)
                                                 << "433001/1000/0.1//2026-12-18T20:00:00+01:00" << 0;
  }
  void readKeptHits_readsWhatItUnderstands_andLeavesTheRest() {
    QFETCH(QByteArray, content);
    QFETCH(QString, hits);
    QFETCH(int, notUnderstood);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hits.csv"));
    if (!content.isEmpty()) QVERIFY(WriteFile(path, content));
    // The cap of 100 is far above the rows given, so nothing is cut and the file has to stay as it
    // was.
    const velmora::KeptHitsReading reading = velmora::ReadKeptHits(QFile::encodeName(path).toStdString(), 100);
    QCOMPARE(Describe(reading.hits), hits);
    QCOMPARE(reading.notUnderstood, std::size_t(notUnderstood));
    // Rows that aren't understood are counted, not reported as trouble; neither is a missing file.
    QCOMPARE(reading.trouble, std::string());
    if (!content.isEmpty()) QCOMPARE(ReadAll(path), content);
  }

  // Past the cap the file is cut to its newest rows, bad ones among them kept as they were.
  void readKeptHits_cutsTheFileToTheNewestRows() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hits.csv"));
    const QByteArray bad = "not a hit\n";
    QVERIFY(WriteFile(path, kHeader + Row(1) + Row(2) + bad + Row(3) + Row(4)));
    // Five rows against a cap of three: Row(1) and Row(2) go. The bad row counts towards the cap
    // like a hit, so only two hits come back, oldest first, starting with 433003.
    const velmora::KeptHitsReading reading = velmora::ReadKeptHits(QFile::encodeName(path).toStdString(), 3);
    QCOMPARE(reading.cutOff, std::size_t{2});
    QCOMPARE(reading.notUnderstood, std::size_t{1});
    QCOMPARE(reading.hits.size(), std::size_t{2});
    QCOMPARE(reading.hits.front().frequencyKHz, 433003);
    QCOMPARE(ReadAll(path), kHeader + bad + Row(3) + Row(4));
    // The cut leaves no second file, such as a half-made copy, listed beside the kept one.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"hits.csv"});
  }

  // A device or a FIFO is neither read nor cut; nothing at all is no hits and no trouble.
  void readKeptHits_leavesWhatIsNoFileAlone() {
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("hits.csv"));
    // Opening a FIFO to read blocks until someone opens it to write, so a reader that didn't look
    // at the file type first would hang here instead of failing.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const velmora::KeptHitsReading reading = velmora::ReadKeptHits(QFile::encodeName(fifo).toStdString(), 3);
    QCOMPARE(reading.trouble, std::string("not a regular file"));
    QVERIFY(reading.hits.empty());
    // Clearing what isn't there succeeds, as there is nothing left to remove; clearing the FIFO
    // has to report failure.
    QVERIFY(velmora::ClearKeptHits(QFile::encodeName(folder.filePath("none.csv")).toStdString()));
    QVERIFY(!velmora::ClearKeptHits(QFile::encodeName(fifo).toStdString()));
  }

  // One run writes, the next reads back with the run and the channel; Clear empties the file,
  // and a reading that a Clear overtook is not shown.
  void keptFile_roundTrip_andClear() {
    QTemporaryDir folder;
    // Neither `state` nor `velmora` exists yet; the first run has to make both. Each block below
    // is one run of the program on this path, ended by the destructor of its KeptHitsFile, while
    // the writer outlives them all.
    const QString path = folder.filePath(QStringLiteral("state/velmora/hits.csv"));
    std::ostringstream messages;
    velmora::FileWriter writer;
    {
      KeptHitsFile kept(path, messages, writer);
      // Starts with one hit in it, so that finding it empty later proves the callback was called
      // with no hits, and not that it was never called.
      std::vector<Hit> earlier{Hit{}};
      kept.Start([&earlier](std::vector<Hit> hits) { earlier = std::move(hits); });
      Hit hit;
      hit.began = LocalTimestamp{kWinterEvening, 3600};
      // One minute before the hit began, so the run column reads 20:14:03 and can't be mistaken
      // for the began column.
      hit.run = LocalTimestamp{kWinterEvening - 60000, 3600};
      hit.frequencyKHz = 433030;
      hit.peak = 20000;
      // A block lasts a tenth of a second, so 23 blocks are written as 2.3.
      hit.blocks = 23;
      hit.channel = QStringLiteral("Gate, yard");
      kept.OnHitFinished(hit);
      // The file work goes through the writer, so file and callback results are looked at only
      // after Drain.
      QVERIFY(Drain(writer));
      QVERIFY(earlier.empty());  // the folder was made, the file was not there yet
      QVERIFY(kept.Writable());
      // The comma in the name makes the writer quote it; the empty field after it is the recording
      // this hit doesn't have.
      QCOMPARE(ReadAll(path), kHeader + "2026-12-18T20:15:03+01:00,433030,20000,2.3,\"Gate, yard\",,2026-12-18T20:14:03+01:00\n");
    }
    {
      KeptHitsFile kept(path, messages, writer);
      std::vector<Hit> earlier;
      kept.Start([&earlier](std::vector<Hit> hits) { earlier = std::move(hits); });
      QVERIFY(Drain(writer));
      QCOMPARE(Describe(earlier), QStringLiteral("433030/20000/2.3/Gate, yard/2026-12-18T20:14:03+01:00"));
    }
    {
      KeptHitsFile kept(path, messages, writer);
      bool shown = false;
      kept.Start([&shown](std::vector<Hit>) { shown = true; });
      // Has to come before Drain: Start has asked for the reading, but its answer hasn't been
      // delivered, and the Clear makes that answer out of date.
      kept.OnFinishedHitsCleared();  // before the reading came back
      QVERIFY(Drain(writer));
      QVERIFY(!shown);
      // Clear takes the header along with the rows.
      QCOMPARE(ReadAll(path), QByteArray());
    }
    QCOMPARE(messages.str(), std::string());
  }

  // A state folder that cannot be made is said once, however many hits follow.
  void unwritableStateFolder_isSaidOnce() {
    QTemporaryDir folder;
    // A plain file where a folder is needed makes creating the path fail for root too, which
    // taking away permissions would not.
    const QString blocker = folder.filePath(QStringLiteral("state"));
    QVERIFY(WriteFile(blocker, "a file, not a folder"));
    const QString path = blocker + QStringLiteral("/velmora/hits.csv");
    std::ostringstream messages;
    velmora::FileWriter writer;
    KeptHitsFile kept(path, messages, writer);
    QStringList changes;
    // Set before Start, so that the first change can't be missed.
    kept.SetWritableChanged([&changes](bool writable) { changes << (writable ? "writable" : "not writable"); });
    kept.Start([](std::vector<Hit>) {});
    for (int i = 0; i < 3; ++i) kept.OnHitFinished(Hit{});
    QVERIFY(Drain(writer));
    QVERIFY(!kept.Writable());
    // Start and three hits all meet the same obstacle, yet there is one change and, below, one
    // message.
    QCOMPARE(changes, QStringList{"not writable"});
    QCOMPARE(QString::fromStdString(messages.str()),
             QStringLiteral("velmora: kept hits file not writable: %1 (Not a directory)\n").arg(path));
  }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(KeptHitsTest)
#include "tst_kept_hits.moc"
