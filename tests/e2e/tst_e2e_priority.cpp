// SPDX-License-Identifier: GPL-3.0-or-later
// The priority channel end to end: the real program in the simulated receiver searches a range
// while the chosen list (not searched) marks a channel outside it priority. The dongle's report
// log must show that channel looked in on between the steps, each time followed by the tuning
// back to where the search was, and a hold there while it is on the air.
#include <QtTest>

#include "e2e_session.h"
#include "test_files.h"

namespace {

using velmora::test::WriteFile;

constexpr int kPriority = 446000;

QString S(int value) { return QString::number(value); }

}  // namespace

class TestE2ePriority : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void rangeSearch_looksInOnThePriorityChannel_andHoldsThereWhileItIsOn();
};

// The priority channel is on for 3 s of every 6; the search looks in on it every second.
void TestE2ePriority::rangeSearch_looksInOnThePriorityChannel_andHoldsThereWhileItIsOn() {
  QTemporaryDir folder;
  const QString list = folder.filePath(QStringLiteral("priority.csv"));
  QVERIFY(WriteFile(list,
                    "frequency_khz,name,enabled,group,priority\n"
                    "433000,Gate,1,\n"
                    "446000,Tower,1,,1\n"));
  E2eSession session;
  const QString scenario = session.WriteScenario(
      QStringLiteral("noise 300\nchannel %1 level 16000 on 0-3 every 6s\n").arg(kPriority));
  session.WriteSettings(S(433000), S(433000), S(433200), S(5),
                        QStringLiteral("[Options]\nSearchIn=range\nChannelList=%1\nPriorityEveryS=1\n").arg(list));
  const QString hitsPath = folder.filePath(QStringLiteral("hits.csv"));
  QVERIFY2(session.Start({QStringLiteral("--scenario"), scenario}, {QStringLiteral("--hits"), hitsPath}),
           qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  // A hold there is a second without a tuning, with the priority channel tuned last.
  QCOMPARE(session.WaitForHold(1000, 30000), kPriority);
  // Its hits window row says so; then the channel goes off and the search goes on.
  QVERIFY(session.Trigger(QStringLiteral("IDM_SEARCH_HITS")));
  const QString rows = session.Request(QStringLiteral("rows IDC_HITS_TABLE"));
  QVERIFY2(rows.contains(QStringLiteral("\t%1\t").arg(kPriority)), qPrintable(rows));
  const qsizetype atHold = session.Tuned().size();
  QVERIFY(session.WaitForTunings(static_cast<int>(atHold) + 40, 20000));
  QVERIFY(session.Click(QStringLiteral("IDC_STOP")));
  QTest::qWait(300);

  QVector<LoggedReport> tunings;
  for (const LoggedReport& report : session.Reports())
    if (report.kind == QLatin1String("dongle") && report.index == 0 && report.frequencyKHz >= 0) tunings << report;
  QStringList seen;
  for (const LoggedReport& report : tunings) seen << S(report.frequencyKHz);
  const QString log = seen.join(u' ');
  int quietVisits = 0, heldVisits = 0;
  qsizetype lastVisit = -1;
  for (qsizetype i = 1; i + 1 < tunings.size(); ++i) {
    if (tunings[i].frequencyKHz != kPriority) {
      QVERIFY2(tunings[i].frequencyKHz >= 433000 && tunings[i].frequencyKHz < 433200, qPrintable(log));
      continue;
    }
    // Every visit goes back to where the search was, after one judged block or after the hold.
    QVERIFY2(tunings[i + 1].frequencyKHz == tunings[i - 1].frequencyKHz, qPrintable(log));
    (tunings[i + 1].seconds - tunings[i].seconds >= 1.0 ? heldVisits : quietVisits) += 1;
    // One visit a second: at most 9 steps and the tuning back between two.
    if (lastVisit >= 0) QVERIFY2(i - lastVisit <= 11, qPrintable(log));
    lastVisit = i;
  }
  qInfo("%d quiet visits, %d holds on the priority channel in %lld tunings", quietVisits, heldVisits,
        static_cast<long long>(tunings.size()));
  QVERIFY2(quietVisits >= 2, qPrintable(log));
  QVERIFY2(heldVisits >= 1, qPrintable(log));
  QVERIFY(session.Key(QStringLiteral("IDC_FREQ_CURRENT"), QStringLiteral("Escape")));
  QCOMPARE(session.WaitForExit(10000), 0);
}

QTEST_GUILESS_MAIN(TestE2ePriority)
#include "tst_e2e_priority.moc"
