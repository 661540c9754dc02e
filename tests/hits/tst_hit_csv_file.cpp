// SPDX-License-Identifier: GPL-3.0-or-later
// The hits file on real files in a temporary folder.
#include <QtTest>

#include <QTemporaryDir>
#include <algorithm>
#include <sstream>

#include "hits/hit_csv_file.h"

using velmora::Hit;
using velmora::HitCsvFile;
using velmora::LocalTimestamp;

namespace {

// 2026-12-18 20:15:03 at UTC+01:00.
constexpr std::int64_t kWinterEvening = 1797621303000;

Hit MakeHit(std::int32_t frequencyKHz, std::int32_t peak, std::int64_t blocks,
            LocalTimestamp began = {kWinterEvening, 3600}) {
  Hit hit;
  hit.began = began;
  hit.frequencyKHz = frequencyKHz;
  hit.peak = peak;
  hit.blocks = blocks;
  return hit;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return file.readAll();
}

}  // namespace

class HitCsvFileTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void hitCsvLine_writesEveryField_data() {
    QTest::addColumn<qint64>("msSinceEpoch");
    QTest::addColumn<int>("offsetSeconds");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("peak");
    QTest::addColumn<qint64>("blocks");
    QTest::addColumn<QString>("expected");

    QTest::newRow("east of Greenwich") << qint64(kWinterEvening) << 3600 << 433030 << 20000
                                       << qint64(23) << "2026-12-18T20:15:03+01:00,433030,20000,2.3";
    QTest::newRow("west, with half hours") << qint64(kWinterEvening) << -(3 * 3600 + 1800) << 5
                                           << 1025 << qint64(1)
                                           << "2026-12-18T15:45:03-03:30,5,1025,0.1";
    QTest::newRow("UTC has an offset too") << qint64(kWinterEvening) << 0 << -12 << 32768
                                           << qint64(36000) << "2026-12-18T19:15:03+00:00,-12,32768,3600.0";
  }
  void hitCsvLine_writesEveryField() {
    QFETCH(qint64, msSinceEpoch);
    QFETCH(int, offsetSeconds);
    QFETCH(int, frequency);
    QFETCH(int, peak);
    QFETCH(qint64, blocks);
    QFETCH(QString, expected);
    QCOMPARE(velmora::HitCsvLine(MakeHit(frequency, peak, blocks, {msSinceEpoch, offsetSeconds})),
             expected);
  }

  // A hit's seconds are its blocks times their length: tenths at the usual 100 ms blocks,
  // hundredths at the shorter step times, an odd number of 25 ms blocks rounded half up.
  void hitCsvLine_writesTheDuration_inTheStepTimesDecimals_data() {
    QTest::addColumn<qint64>("blocks");
    QTest::addColumn<qint64>("blockMs");
    QTest::addColumn<QString>("seconds");
    QTest::newRow("100 ms: 23 blocks") << qint64(23) << qint64(100) << "2.3";
    QTest::newRow("50 ms: 47 blocks") << qint64(47) << qint64(50) << "2.35";
    QTest::newRow("50 ms: one block") << qint64(1) << qint64(50) << "0.05";
    QTest::newRow("50 ms: whole seconds keep two decimals") << qint64(20) << qint64(50) << "1.00";
    QTest::newRow("25 ms: one block rounds up") << qint64(1) << qint64(25) << "0.03";
    QTest::newRow("25 ms: 93 blocks") << qint64(93) << qint64(25) << "2.33";
    QTest::newRow("25 ms: 4 blocks") << qint64(4) << qint64(25) << "0.10";
    QTest::newRow("25 ms: an hour") << qint64(144000) << qint64(25) << "3600.00";
  }
  void hitCsvLine_writesTheDuration_inTheStepTimesDecimals() {
    QFETCH(qint64, blocks);
    QFETCH(qint64, blockMs);
    QFETCH(QString, seconds);
    Hit hit = MakeHit(433030, 20000, blocks);
    hit.blockMs = blockMs;
    QCOMPARE(velmora::HitCsvLine(hit), "2026-12-18T20:15:03+01:00,433030,20000," + seconds);
  }

  void csvField_quotesOnlyWhatNeedsIt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "433030" << "433030";
    QTest::newRow("comma") << "a,b" << "\"a,b\"";
    QTest::newRow("quote doubled") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
    QTest::newRow("line break") << "a\nb" << "\"a\nb\"";
    QTest::newRow("empty") << "" << "";
  }
  void csvField_quotesOnlyWhatNeedsIt() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(velmora::CsvField(text), expected);
  }

  void append_writesHeaderOnceThenOneLinePerHit_whenFileIsNew() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hits.csv"));
    std::ostringstream messages;
    HitCsvFile file(path, messages);
    QVERIFY(file.CheckWritable());
    QVERIFY2(!QFile::exists(path), "checking must not create the file");

    QVERIFY(file.Append(MakeHit(433030, 20000, 23)));
    QVERIFY(file.Append(MakeHit(433090, 4000, 5)));
    QCOMPARE(ReadAll(path), QByteArray("began,frequency_khz,peak,seconds\n"
                                       "2026-12-18T20:15:03+01:00,433030,20000,2.3\n"
                                       "2026-12-18T20:15:03+01:00,433090,4000,0.5\n"));
    QCOMPARE(messages.str(), std::string());
  }

  void append_keepsWhatIsThere_whenFileExists() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hits.csv"));
    {
      QFile earlier(path);
      QVERIFY(earlier.open(QIODevice::WriteOnly));
      earlier.write("began,frequency_khz,peak,seconds\nearlier run\n");
    }
    std::ostringstream messages;
    HitCsvFile file(path, messages);
    QVERIFY(file.Append(MakeHit(433150, 9000, 10)));
    QCOMPARE(ReadAll(path), QByteArray("began,frequency_khz,peak,seconds\nearlier run\n"
                                       "2026-12-18T20:15:03+01:00,433150,9000,1.0\n"));
  }

  void append_makesFileAgainWithHeader_whenDeletedMeanwhile() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hits.csv"));
    std::ostringstream messages;
    HitCsvFile file(path, messages);
    QVERIFY(file.Append(MakeHit(433030, 20000, 23)));
    QVERIFY(QFile::remove(path));
    QVERIFY(file.Append(MakeHit(433090, 4000, 5)));
    QCOMPARE(ReadAll(path), QByteArray("began,frequency_khz,peak,seconds\n"
                                       "2026-12-18T20:15:03+01:00,433090,4000,0.5\n"));
  }

  void append_saysOnceAndGoesOn_whenPathUnwritable_data() {
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("folder missing") << "no-such-folder/hits.csv";
    QTest::newRow("path is a folder") << "a-folder";
  }
  void append_saysOnceAndGoesOn_whenPathUnwritable() {
    QFETCH(QString, relativePath);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("a-folder")));
    const QString path = folder.filePath(relativePath);
    std::ostringstream messages;
    HitCsvFile file(path, messages);
    QStringList changes;
    file.SetWritableChanged([&changes](bool writable) { changes << (writable ? "writable" : "not writable"); });

    QVERIFY(!file.CheckWritable());
    QVERIFY(!file.Append(MakeHit(433030, 20000, 23)));
    QVERIFY(!file.Append(MakeHit(433090, 4000, 5)));
    QVERIFY(!file.Writable());
    const std::string said = messages.str();
    QCOMPARE(said.rfind("velmora: hits file not writable: " + path.toStdString(), 0), 0u);
    QCOMPARE(std::count(said.begin(), said.end(), '\n'), 1);
    QCOMPARE(changes, QStringList{"not writable"});
  }

  void exportHitsCsv_writesFinishedHitsOldestFirst_replacingTheFile() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("export.csv"));
    {
      QFile old(path);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("whatever was there before\n");
    }
    velmora::HitTracker tracker([] { return LocalTimestamp{kWinterEvening, 3600}; });
    tracker.OnHoldBegan(velmora::Hold{433030, 10, 10, 5000});
    tracker.OnHoldEnded(velmora::Hold{433030, 10, 12, 8000}, velmora::HoldEnd::SteppedOn);
    tracker.OnHoldBegan(velmora::Hold{433090, 20, 20, 2000});
    tracker.OnHoldEnded(velmora::Hold{433090, 20, 20, 2000}, velmora::HoldEnd::Stopped);
    tracker.OnHoldBegan(velmora::Hold{433150, 30, 30, 3000});  // still going on: left out
    QString error;
    QVERIFY(velmora::ExportHitsCsv(tracker, path, &error));
    QCOMPARE(ReadAll(path), QByteArray("began,frequency_khz,peak,seconds\n"
                                       "2026-12-18T20:15:03+01:00,433030,8000,0.3\n"
                                       "2026-12-18T20:15:03+01:00,433090,2000,0.1\n"));
    QVERIFY(!velmora::ExportHitsCsv(tracker, folder.filePath(QStringLiteral("none/x.csv")), &error));
    QVERIFY(!error.isEmpty());
  }

  void append_writesAgain_whenPathBecomesWritable() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("later/hits.csv"));
    std::ostringstream messages;
    HitCsvFile file(path, messages);
    QVERIFY(!file.Append(MakeHit(433030, 20000, 23)));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("later")));
    QVERIFY(file.Append(MakeHit(433090, 4000, 5)));
    QVERIFY(file.Writable());
    QCOMPARE(ReadAll(path), QByteArray("began,frequency_khz,peak,seconds\n"
                                       "2026-12-18T20:15:03+01:00,433090,4000,0.5\n"));
  }
};

QTEST_GUILESS_MAIN(HitCsvFileTest)
#include "tst_hit_csv_file.moc"
