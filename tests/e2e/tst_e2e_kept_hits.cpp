// SPDX-License-Identifier: GPL-3.0-or-later
// Kept hits end to end: the real program with [Options] KeepHits=1 in the simulated receiver,
// run twice on one state folder. The hits of the first run are in the kept file and shown again
// by the second, marked by their run; Clear there empties the file; a state folder that cannot
// be written is said once and the search goes on.
#include <QtTest>

#include "e2e_session.h"

namespace {

const QString kDemoStart = QStringLiteral("433000");
const QString kDemoEnd = QStringLiteral("433200");
const QString kDemoStep = QStringLiteral("5");
const QString kKeep = QStringLiteral("[Options]\nKeepHits=1\n");

QList<QByteArray> KeptLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> lines = file.readAll().split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

class TestE2eKeptHits : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void keptHits_showInTheNextRunMarkedByRun_andClearEmptiesTheFile();
  void unwritableStateFolder_isSaidOnce_andTheSearchGoesOn();
};

void TestE2eKeptHits::keptHits_showInTheNextRunMarkedByRun_andClearEmptiesTheFile() {
  QTemporaryDir state;
  const QString kept = state.filePath(QStringLiteral("velmora/hits.csv"));
  QList<QByteArray> lines;
  {
    E2eSession first;
    first.SetStateFolder(state.path());
    first.WriteSettings(kDemoStart, kDemoStart, kDemoEnd, kDemoStep, kKeep);
    QVERIFY2(first.Start({QStringLiteral("--scenario"), QStringLiteral("demo")}), qPrintable(first.Error()));
    QVERIFY(first.Click(QStringLiteral("IDC_SEARCH_UP")));
    // Each hit reaches the file as it ends: two are enough.
    QVERIFY2(QTest::qWaitFor([&] { return KeptLines(kept).size() >= 3; }, 60000), "no hits were kept");
    QVERIFY(first.Key(QStringLiteral("IDC_FREQ_START"), QStringLiteral("Escape")));
    QCOMPARE(first.WaitForExit(10000), 0);
    lines = KeptLines(kept);
  }
  QCOMPARE(lines.front(), QByteArray("began,frequency_khz,peak,seconds,channel,recording,run"));
  const QByteArray run = lines[1].split(',').last();
  for (qsizetype i = 1; i < lines.size(); ++i) QCOMPARE(lines[i].split(',').last(), run);
  const QString runShown = QString::fromLatin1(run.left(19)).replace(QLatin1Char('T'), QLatin1Char(' '));

  E2eSession second;
  second.SetStateFolder(state.path());
  second.WriteSettings(kDemoStart, kDemoStart, kDemoEnd, kDemoStep, kKeep);
  const QString quiet = second.WriteScenario(QStringLiteral("noise 300\n"));
  QVERIFY2(second.Start({QStringLiteral("--scenario"), quiet}), qPrintable(second.Error()));
  QVERIFY(second.Trigger(QStringLiteral("IDM_SEARCH_HITS")));
  QString rows;
  QVERIFY2(QTest::qWaitFor([&] {
             rows = second.Request(QStringLiteral("rows IDC_HITS_TABLE"));
             return rows.split(QStringLiteral(" ; "), Qt::SkipEmptyParts).size() == lines.size() - 1;
           }, 10000),
           qPrintable(rows));
  // Newest first, as the file has them oldest first; the last column tells the run.
  const QStringList shown = rows.split(QStringLiteral(" ; "));
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const QStringList cells = shown[i].split(QLatin1Char('\t'));
    const QList<QByteArray> fields = lines[lines.size() - 1 - i].split(',');
    QCOMPARE(cells.size(), 5);
    QCOMPARE(cells[1], QString::fromLatin1(fields[1]));
    QCOMPARE(cells[4], runShown);
  }

  QVERIFY(second.Click(QStringLiteral("IDC_HITS_CLEAR")));
  QVERIFY(QTest::qWaitFor([&] { return second.Request(QStringLiteral("visible IDC_HITS_CLEAR_YES")) == "1"; }, 5000));
  QVERIFY(second.Click(QStringLiteral("IDC_HITS_CLEAR_YES")));
  QVERIFY(QTest::qWaitFor([&] { return QFileInfo(kept).size() == 0; }, 10000));
  QCOMPARE(second.Request(QStringLiteral("rows IDC_HITS_TABLE")), QString());
  QVERIFY(second.Key(QStringLiteral("IDC_FREQ_START"), QStringLiteral("Escape")));
  QCOMPARE(second.WaitForExit(10000), 0);
}

void TestE2eKeptHits::unwritableStateFolder_isSaidOnce_andTheSearchGoesOn() {
  QTemporaryDir folder;
  // A file where the state folder should be: nothing can be made under it.
  const QString state = folder.filePath(QStringLiteral("state"));
  QFile blocker(state);
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  E2eSession session;
  session.SetStateFolder(state);
  session.WriteSettings(kDemoStart, kDemoStart, kDemoEnd, kDemoStep, kKeep);
  QVERIFY2(session.Start({QStringLiteral("--scenario"), QStringLiteral("demo")}), qPrintable(session.Error()));
  QVERIFY(QTest::qWaitFor([&] {
    return session.Text(QStringLiteral("IDC_STATUS")) == QStringLiteral("Sound input: default \u00b7 kept hits not writable");
  }, 10000));
  QVERIFY(session.Trigger(QStringLiteral("IDM_SEARCH_HITS")));
  QCOMPARE(session.Text(QStringLiteral("IDC_HITS_KEPT_STATUS")),
           QStringLiteral("The hits cannot be kept in %1/velmora/hits.csv; standard error says why.").arg(state));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  // The demo holds within its first lap (4 s): past a few holds, the search still steps.
  QVERIFY(session.WaitForTunings(150, 40000));
  QVERIFY(session.Key(QStringLiteral("IDC_FREQ_START"), QStringLiteral("Escape")));
  QCOMPARE(session.WaitForExit(10000), 0);
  QCOMPARE(session.Output().count(QStringLiteral("velmora: kept hits file not writable: %1/velmora/hits.csv (Not a directory)").arg(state)), 1);
}

QTEST_GUILESS_MAIN(TestE2eKeptHits)
#include "tst_e2e_kept_hits.moc"
