// SPDX-License-Identifier: GPL-3.0-or-later
// The hits end to end: the real program searches the demo's channels in the simulated receiver
// for 30 s with --hits and the hits window open. Every hold that the dongle's report log shows
// (a pause in the tuning) must be in the window and in the file, on the right frequency and with
// the right length.
#include <QtTest>

#include <cmath>
#include <sys/stat.h>

#include "e2e_session.h"

namespace {

// As the demo: 433000..433200 kHz in steps of 5, channels on 433030, 433090 and 433150.
const QString kDemoStart = QStringLiteral("433000");
const QString kDemoEnd = QStringLiteral("433200");
const QString kDemoStep = QStringLiteral("5");

constexpr double kBlockSeconds = 0.1;
// A pause of the tuning longer than this is a hold of at least two blocks; a one-block hold
// pauses about 0.2 s, too close to a late report to tell apart, so it is only checked from the
// hits' side.
constexpr double kHoldGapSeconds = 0.25;

struct SeenHit {
  int frequencyKHz = 0;
  double seconds = 0;
  QString began;
};

struct LoggedHold {
  int frequencyKHz = 0;
  double seconds = 0;  // from tuning the frequency to tuning the next one
};

QVector<LoggedHold> HoldsInLog(const QVector<LoggedReport>& reports) {
  QVector<LoggedHold> holds;
  for (qsizetype i = 1; i < reports.size(); ++i) {
    const double pause = reports[i].seconds - reports[i - 1].seconds;
    if (pause > kHoldGapSeconds) holds.push_back({reports[i - 1].frequencyKHz, pause});
  }
  return holds;
}

// The window's rows (newest first) turned oldest first, like the file.
QVector<SeenHit> WindowHits(const QString& rows) {
  QVector<SeenHit> hits;
  for (const QString& row : rows.split(QStringLiteral(" ; "), Qt::SkipEmptyParts)) {
    const QStringList cells = row.split(QLatin1Char('\t'));
    if (cells.size() != 4) return {};
    hits.prepend({cells[1].toInt(), cells[3].toDouble(), cells[0]});
  }
  return hits;
}

QVector<SeenHit> FileHits(const QString& path, QString& header) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  header = QString::fromUtf8(file.readLine()).trimmed();
  QVector<SeenHit> hits;
  while (!file.atEnd()) {
    const QStringList cells = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(','));
    if (cells.size() != 6) return {};
    hits.push_back({cells[1].toInt(), cells[3].toDouble(), cells[0]});
  }
  return hits;
}

QString Describe(const QVector<SeenHit>& hits) {
  QStringList out;
  for (const SeenHit& hit : hits) out << QStringLiteral("%1/%2").arg(hit.frequencyKHz).arg(hit.seconds);
  return out.join(QLatin1Char(' '));
}

}  // namespace

class TestE2eHits : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void hits_listEveryHoldOfTheLog_inTheWindowAndTheFile();
  void unwritableHitsFile_isSaidOnce_andTheSearchGoesOn();
  void fifoWithoutReader_isRefused_andEscStillEndsTheProgram();
};

void TestE2eHits::hits_listEveryHoldOfTheLog_inTheWindowAndTheFile() {
  QTemporaryDir folder;
  // A folder named like an input choice: the file's path must not choose input 1.
  QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("s1")));
  const QString hitsPath = folder.filePath(QStringLiteral("s1/hits.csv"));

  E2eSession session;
  session.WriteSettings(kDemoStart, kDemoStart, kDemoEnd, kDemoStep);
  QVERIFY2(session.Start({QStringLiteral("--scenario"), QStringLiteral("demo")},
                         {QStringLiteral("--hits"), hitsPath}),
           qPrintable(session.Error()));
  QVERIFY2(session.Text(QStringLiteral("IDC_STATUS")).startsWith(QLatin1String("Sound input: default")),
           qPrintable(session.Text(QStringLiteral("IDC_STATUS"))));

  QVERIFY(session.Trigger(QStringLiteral("IDM_SEARCH_HITS")));
  QCOMPARE(session.Request(QStringLiteral("visible IDD_SEARCH_HITS")), QStringLiteral("1"));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  // The demo's channels hold the search a few times within half a minute; the bound only
  // catches a search that never holds.
  QVERIFY2(QTest::qWaitFor([&] { return HoldsInLog(session.Reports()).size() >= 3; }, 60000),
           "the demo's channels should have held the search a few times");
  QVERIFY(session.Click(QStringLiteral("IDC_STOP")));  // ends a hold still going on
  const QString rows = session.Request(QStringLiteral("rows IDC_HITS_TABLE"));
  QVERIFY2(!rows.startsWith(QLatin1String("error")), qPrintable(rows));
  // For looking at the window after a run: VELMORA_E2E_HITS_PICTURE=/tmp/hits.png.
  const QString picture = qEnvironmentVariable("VELMORA_E2E_HITS_PICTURE");
  if (!picture.isEmpty()) {
    QCOMPARE(session.Request(QStringLiteral("grab IDD_SEARCH_HITS ") + picture), QString());
    QCOMPARE(session.Request(QStringLiteral("grab IDD_VELMORA_DIALOG ") + picture + QStringLiteral(".main.png")),
             QString());
  }
  QVERIFY(session.Key(QStringLiteral("IDC_FREQ_START"), QStringLiteral("Escape")));
  QCOMPARE(session.WaitForExit(10000), 0);

  const QVector<LoggedReport> reports = session.Reports();
  const QVector<LoggedHold> logged = HoldsInLog(reports);
  const QVector<SeenHit> shown = WindowHits(rows);
  QString header;
  const QVector<SeenHit> written = FileHits(hitsPath, header);
  qInfo("the demo until three holds: %lld tunings, %lld holds in the log, %lld hits shown, %lld written",
        static_cast<long long>(reports.size()), static_cast<long long>(logged.size()),
        static_cast<long long>(shown.size()), static_cast<long long>(written.size()));
  qInfo("hits: %s", qPrintable(Describe(shown)));
  QVERIFY2(logged.size() >= 3, "the demo's channels should have held the search a few times");

  // The window and the file tell the same story.
  QCOMPARE(header, QStringLiteral("began,frequency_khz,peak,seconds,channel,recording"));
  QCOMPARE(Describe(written), Describe(shown));
  for (qsizetype i = 0; i < shown.size(); ++i) {
    // The window shows local time as "yyyy-MM-dd HH:mm:ss"; the file adds "T" and the offset.
    QCOMPARE(written[i].began.left(19), QString(shown[i].began).replace(QLatin1Char(' '), QLatin1Char('T')));
  }

  // Every hold of the log is a hit, in order; hits between them are one- or two-block holds
  // whose pause the log cannot tell from a late report, or the hold that Stop cut short.
  qsizetype next = 0;
  for (const LoggedHold& hold : logged) {
    while (next < shown.size() && shown[next].frequencyKHz != hold.frequencyKHz) {
      QVERIFY2(shown[next].seconds <= 2 * kBlockSeconds + 1e-9,
               qPrintable(QStringLiteral("hit %1/%2 is not in the log")
                              .arg(shown[next].frequencyKHz).arg(shown[next].seconds)));
      ++next;
    }
    QVERIFY2(next < shown.size(),
             qPrintable(QStringLiteral("the hold on %1 (%2 s) is not among the hits %3")
                            .arg(hold.frequencyKHz).arg(hold.seconds).arg(Describe(shown))));
    // The pause in the tuning lasts the held blocks and the quiet one that stepped on.
    const double expected = hold.seconds - kBlockSeconds;
    QVERIFY2(std::abs(shown[next].seconds - expected) <= kBlockSeconds + 0.02,
             qPrintable(QStringLiteral("hold on %1: the log pauses %2 s, the hit lasts %3 s")
                            .arg(hold.frequencyKHz).arg(hold.seconds).arg(shown[next].seconds)));
    ++next;
  }
  for (const SeenHit& hit : shown) {
    QVERIFY2(hit.frequencyKHz == 433030 || hit.frequencyKHz == 433090 || hit.frequencyKHz == 433150,
             qPrintable(QStringLiteral("a hit on %1, where nothing is on the air").arg(hit.frequencyKHz)));
  }
}

QTEST_GUILESS_MAIN(TestE2eHits)
#include "tst_e2e_hits.moc"

void TestE2eHits::unwritableHitsFile_isSaidOnce_andTheSearchGoesOn() {
  QTemporaryDir folder;
  const QString hitsPath = folder.filePath(QStringLiteral("no-such-folder/hits.csv"));
  E2eSession session;
  session.WriteSettings(kDemoStart, kDemoStart, kDemoEnd, kDemoStep);
  QVERIFY2(session.Start({QStringLiteral("--scenario"), QStringLiteral("demo")},
                         {QStringLiteral("--hits"), hitsPath}),
           qPrintable(session.Error()));
  // The window says it before any hit, after the receiver's trouble (there is none here).
  QCOMPARE(session.Text(QStringLiteral("IDC_STATUS")),
           QStringLiteral("Sound input: default \u00b7 hits file not writable"));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  // The demo's first channel holds the search within the first lap (4 s); wait for two holds.
  QVERIFY(QTest::qWaitFor([&] { return HoldsInLog(session.Reports()).size() >= 2; }, 20000));
  QVERIFY(session.Key(QStringLiteral("IDC_FREQ_START"), QStringLiteral("Escape")));
  QCOMPARE(session.WaitForExit(10000), 0);

  const QString output = session.Output();
  QCOMPARE(output.count(QStringLiteral("velmora: hits file not writable: ") + hitsPath), 1);
  QVERIFY(!QFile::exists(hitsPath));
  // The search went on after the holds.
  const QVector<LoggedReport> reports = session.Reports();
  QVERIFY(reports.size() > 2 * HoldsInLog(reports).size());
}

// A FIFO that nobody reads once made the window's thread block in open() for good at the first
// hit. Now it is refused, the search goes on, and Esc ends the program.
void TestE2eHits::fifoWithoutReader_isRefused_andEscStillEndsTheProgram() {
  QTemporaryDir folder;
  const QString hitsPath = folder.filePath(QStringLiteral("hits.fifo"));
  QCOMPARE(::mkfifo(QFile::encodeName(hitsPath).constData(), 0600), 0);
  E2eSession session;
  session.WriteSettings(kDemoStart, kDemoStart, kDemoEnd, kDemoStep);
  QVERIFY2(session.Start({QStringLiteral("--scenario"), QStringLiteral("demo")},
                         {QStringLiteral("--hits"), hitsPath}),
           qPrintable(session.Error()));
  QVERIFY(QTest::qWaitFor([&] {
    return session.Text(QStringLiteral("IDC_STATUS")) == QStringLiteral("Sound input: default \u00b7 hits file not writable");
  }, 10000));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QVERIFY(QTest::qWaitFor([&] { return HoldsInLog(session.Reports()).size() >= 2; }, 20000));
  // The window still answers after the hits that could not be written.
  QCOMPARE(session.Request(QStringLiteral("visible IDC_FREQ_START")), QStringLiteral("1"));
  QElapsedTimer ending;
  ending.start();
  QVERIFY(session.Key(QStringLiteral("IDC_FREQ_START"), QStringLiteral("Escape")));
  QCOMPARE(session.WaitForExit(30000), 0);
  qInfo("Esc to the end of the program: %lld ms", static_cast<long long>(ending.elapsed()));

  const QString output = session.Output();
  QCOMPARE(output.count(QStringLiteral("velmora: hits file not writable: %1 (no program reads the FIFO)\n").arg(hitsPath)), 1);
  struct stat status {};
  QCOMPARE(::lstat(QFile::encodeName(hitsPath).constData(), &status), 0);
  QVERIFY(S_ISFIFO(status.st_mode));
}
