// SPDX-License-Identifier: GPL-3.0-or-later
// When the priority channel is looked in on, block by block: a table of what the search does in
// each block ('-' searching, 'h' holding) and what the watch answers ('.' none, 'T' tune it,
// 'w' wait for the receiver, 'J' judge the block).
#include <QtTest>

#include "search/priority_watch.h"

using namespace velmora;

namespace {

// Feeds the watch one block per character and spells its answers one letter each, so script and
// answers line up position by position. The watch carries its count and any visit under way from
// block to block and from call to call, which lets the restart test feed it in two parts. One
// table sets the intervals directly in blocks, the other has ForOptions work them out from seconds
// and milliseconds.
QString Answers(PriorityWatch& watch, const QString& blocks) {
  QString answers;
  for (const QChar block : blocks) {
    switch (watch.OnBlock(block == QLatin1Char('h'))) {
      case PriorityAction::None: answers += QLatin1Char('.'); break;
      case PriorityAction::Tune: answers += QLatin1Char('T'); break;
      case PriorityAction::Wait: answers += QLatin1Char('w'); break;
      case PriorityAction::Judge: answers += QLatin1Char('J'); break;
    }
  }
  return answers;
}

}  // namespace

class TestPriorityWatch : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void visits_data() {
    QTest::addColumn<int>("everyBlocks");
    QTest::addColumn<int>("delayBlocks");
    QTest::addColumn<QString>("blocks");
    QTest::addColumn<QString>("answers");
    QTest::newRow("every 4 blocks, no receiver delay: the next block is judged")
        << 4 << 0 << "------------" << "...TJ...TJ..";
    // The count starts again after the judged block: tuned on block 4, judged on 7, tuned again on
    // 11, the fourth block after it.
    QTest::newRow("a receiver delay of 2 blocks waits twice before judging")
        << 4 << 2 << "-------------" << "...TwwJ...Tww";
    // The visit falls due on block 4, inside the hold, and is made on block 8, the first searching
    // one.
    QTest::newRow("never during a hold: a visit due in it comes once it is over")
        << 4 << 0 << "--hhhhh---" << ".......TJ.";
    // Held blocks count towards the interval: the visit still comes on block 5, not on 7.
    QTest::newRow("a hold that ends before the visit is due changes nothing")
        << 5 << 0 << "-hh-------" << "....TJ....";
    QTest::newRow("off") << 0 << 0 << "--------" << "........";
  }
  void visits() {
    QFETCH(int, everyBlocks);
    QFETCH(int, delayBlocks);
    QFETCH(QString, blocks);
    QFETCH(QString, answers);
    PriorityWatch watch(everyBlocks, delayBlocks);
    QCOMPARE(Answers(watch, blocks), answers);
  }

  // Without the restart the second three blocks would answer "wwJ", the rest of the visit begun on
  // the third.
  void restart_dropsAVisitUnderWay_andCountsAnew() {
    PriorityWatch watch(3, 2);
    QCOMPARE(Answers(watch, QStringLiteral("---")), QStringLiteral("..T"));
    QVERIFY(watch.Visiting());
    watch.Restart();
    QVERIFY(!watch.Visiting());
    QCOMPARE(Answers(watch, QStringLiteral("---")), QStringLiteral("..T"));
  }

  void forOptions_turnsSecondsAndTheReceiverDelayIntoBlocks_data() {
    QTest::addColumn<int>("everyS");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("blockMs");
    QTest::addColumn<QString>("answers");  // over 24 quiet blocks
    QTest::newRow("2 s of 100 ms blocks, no delay") << 2 << 0 << 100 << "...................TJ...";
    // The delay is rounded up to whole blocks, 1.5 to 2, and 2 s make 20 blocks, so the tuning
    // comes on the 20th.
    QTest::newRow("a delay of 150 ms is two blocks of 100 ms") << 2 << 150 << 100 << "...................TwwJ.";
    QTest::newRow("1 s of 50 ms blocks") << 1 << 0 << 50 << "...................TJ...";
    QTest::newRow("0 is off") << 0 << 500 << 100 << "........................";
  }
  void forOptions_turnsSecondsAndTheReceiverDelayIntoBlocks() {
    QFETCH(int, everyS);
    QFETCH(int, delayMs);
    QFETCH(int, blockMs);
    QFETCH(QString, answers);
    PriorityWatch watch = PriorityWatch::ForOptions(everyS, delayMs, blockMs);
    // 24 blocks cover the longest interval in the table, 20, and leave four for the waits and the
    // judged block.
    QCOMPARE(Answers(watch, QString(24, QLatin1Char('-'))), answers);
  }
};

QTEST_MAIN(TestPriorityWatch)
#include "tst_priority_watch.moc"
