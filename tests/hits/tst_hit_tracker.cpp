// SPDX-License-Identifier: GPL-3.0-or-later
// The hit tracker listening to the real search, walked through scripts of commands and blocks.
//
// Script words: up (">>"), down ("<<"), stop, tu (">"), td ("<"), end (the window goes away),
// q (a quiet block), p<N> (a block of peak N), gap<N> (N blocks never reach the search),
// hang=<ms> / longest=<s> (search options), clear (the hits window's Clear).
// Hits are written newest first as <kHz>/<blocks>/<peak>@<block it began>, "*" when ongoing.
#include <QtTest>

#include <cstdint>
#include <memory>

#include "hits/hit_tracker.h"
#include "search/search_controller.h"

using velmora::FrequencySummary;
using velmora::Hit;
using velmora::HitTracker;

namespace {

class QuietWindow : public velmora::SearchView, public velmora::FrequencyTuner {
 public:
  velmora::SearchFields fields;
  velmora::SearchFields ReadFields() override { return fields; }
  void ShowLevel(std::int32_t) override {}
  void ShowFrequency(std::int32_t f) override { fields.current = QString::number(f).toStdU16String(); }
  void Tune(std::int32_t) override {}
};

// The search, its window and a tracker whose clock reads the number of the block being handled,
// so a hit's time tells which block began it.
struct SearchWithTracker {
  QuietWindow window;
  velmora::SearchController search{window, window};
  std::uint64_t sequence = 0;
  HitTracker tracker{[this] { return velmora::LocalTimestamp{static_cast<std::int64_t>(sequence), 0}; }};
  velmora::SearchOptions options;

  SearchWithTracker(const QString& start, const QString& end, const QString& current) {
    window.fields = {start.toStdU16String(), end.toStdU16String(), u"1", current.toStdU16String()};
    search.SetHoldListener(&tracker);
  }

  // The tracker hears every block's progress from the search itself; nobody asks the search.
  void Block(std::int32_t peak) {
    search.OnProcess(velmora::SearchBlock{sequence, peak});
    ++sequence;
  }

  void Run(const QString& script) {
    for (const QString& word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      if (word == QLatin1String("up")) search.OnSearchUp();
      else if (word == QLatin1String("down")) search.OnSearchDown();
      else if (word == QLatin1String("stop")) search.OnStop();
      else if (word == QLatin1String("tu")) search.OnTuneUp();
      else if (word == QLatin1String("td")) search.OnTuneDown();
      else if (word == QLatin1String("end")) search.OnWindowEnding();
      else if (word == QLatin1String("clear")) tracker.ClearFinished();
      else if (word == QLatin1String("q")) Block(0);
      else if (word.startsWith(QLatin1String("gap"))) sequence += word.mid(3).toULongLong();
      else if (word.startsWith(QLatin1Char('p'))) Block(word.mid(1).toInt());
      else if (word.startsWith(QLatin1String("hang="))) {
        options.hangTimeMs = word.mid(5).toInt();
        search.SetOptions(options);
      } else if (word.startsWith(QLatin1String("longest="))) {
        options.longestHoldS = word.mid(8).toInt();
        search.SetOptions(options);
      } else {
        QFAIL(qPrintable(QStringLiteral("unknown script word %1").arg(word)));
      }
    }
  }

  QString Hits() const {
    QStringList rows;
    for (std::size_t row = 0; row < tracker.Count(); ++row) {
      const Hit& hit = tracker.At(row);
      rows << QStringLiteral("%1/%2/%3@%4%5")
                  .arg(hit.frequencyKHz)
                  .arg(hit.blocks)
                  .arg(hit.peak)
                  .arg(hit.began.msSinceEpoch)
                  .arg(hit.ongoing ? QStringLiteral("*") : QString());
    }
    return rows.join(QLatin1Char(' '));
  }
};

// Counts what observers are told, to check the rows a view would keep.
class RowCounter : public velmora::HitObserver {
 public:
  std::int64_t rows = 0;
  QStringList finished;
  const HitTracker* tracker = nullptr;
  void OnHitBegan() override { ++rows; }
  void OnHitFinished(const Hit& hit) override {
    finished << QString::number(hit.frequencyKHz);
    QCOMPARE(tracker->At(0).frequencyKHz, hit.frequencyKHz);
  }
  void OnOldestHitsDropped(std::size_t count) override { rows -= static_cast<std::int64_t>(count); }
  void OnFinishedHitsCleared() override { rows = tracker->HasOngoing() ? 1 : 0; }
};

}  // namespace

class HitTrackerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void tracker_recordsOneHitPerHold_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");

    // Block 0 tunes 100 -> 101; blocks 1..3 hold there; block 4 steps on.
    QTest::newRow("loud blocks hold, first quiet one ends it")
        << "100" << "200" << "100" << "up q p5000 p9000 p2000 q" << "101/3/9000@1";
    QTest::newRow("ongoing hold shows as such with its length so far")
        << "100" << "200" << "100" << "up q p5000 p7000" << "101/2/7000@1*";
    QTest::newRow("two holds newest first")
        << "100" << "200" << "100" << "up q p5000 q p3000 p3000 q" << "102/2/3000@3 101/1/5000@1";
    QTest::newRow("stop cuts a hold short")
        << "100" << "200" << "100" << "up q p5000 p5000 stop p5000 p5000" << "101/2/5000@1";
    QTest::newRow(">> cuts a hold short, the next hold is its own")
        << "100" << "200" << "100" << "up q p5000 up p6000 q" << "102/1/6000@2 101/1/5000@1";
    QTest::newRow("<< cuts a hold short")
        << "100" << "200" << "100" << "up q p5000 p5000 down q" << "101/2/5000@1";
    QTest::newRow("> cuts a hold short") << "100" << "200" << "100" << "up q p5000 tu p4000"
                                         << "102/1/4000@2* 101/1/5000@1";
    QTest::newRow("the window closing ends a hold")
        << "100" << "200" << "100" << "up q p5000 p5000 p5000 end" << "101/3/5000@1";
    QTest::newRow("blocks lost on the way still count")
        << "100" << "200" << "100" << "up q p5000 gap4 p5000 q" << "101/6/5000@1";
    QTest::newRow("stopped search makes no hits")
        << "100" << "200" << "100" << "p5000 p5000 q up stop p5000" << "";
    // Range 100..102: upward 102 wraps to 100, downward 100 wraps to 102.
    QTest::newRow("hold on the start right after the upward wrap")
        << "100" << "102" << "101" << "up q p5000 p5000 q" << "100/2/5000@1";
    QTest::newRow("hold on the end right after the downward wrap")
        << "100" << "102" << "101" << "down q p5000 q" << "102/1/5000@1";
    QTest::newRow("same frequency again after the wrap is a new hit")
        << "100" << "102" << "100" << "up p5000 q p5000 q p5000 q"
        << "100/1/5000@4 101/1/5000@2 100/1/5000@0";
    QTest::newRow("hang time blocks belong to the hold")
        << "100" << "200" << "100" << "hang=200 up q p5000 q p6000 q q q" << "101/5/6000@1";
    QTest::newRow("longest hold ends a hold while loud")
        << "100" << "200" << "100" << "longest=1 up q p5000 p5000 p5000 p5000 p5000 p5000 p5000 "
                                      "p5000 p5000 p5000 p5000 p5000"
        << "102/1/5000@12* 101/10/5000@1";
    QTest::newRow("clear keeps the ongoing hit")
        << "100" << "200" << "100" << "up q p5000 q p5000 clear p5000" << "102/2/5000@3*";
  }
  void tracker_recordsOneHitPerHold() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, current);
    QFETCH(QString, script);
    QFETCH(QString, expected);

    SearchWithTracker run(start, end, current);
    run.Run(script);
    QCOMPARE(run.Hits(), expected);
  }

  void summary_countsHitsTimeAndPeakPerFrequency() {
    SearchWithTracker run(QStringLiteral("100"), QStringLiteral("102"), QStringLiteral("100"));
    // 100 held 2 blocks (peak 4000), 101 held 1 (9000), 100 again 1 (6000), 101 ongoing 3.
    run.Run(QStringLiteral("up p4000 p3000 q p9000 q p6000 q p2000 p2000 p2000"));
    const std::vector<FrequencySummary> summary = run.tracker.Summary();
    QCOMPARE(summary.size(), std::size_t{2});
    QCOMPARE(summary[0].frequencyKHz, 100);
    QCOMPARE(summary[0].hits, 2);
    QCOMPARE(summary[0].blocks, 3);
    QCOMPARE(summary[0].highestPeak, 6000);
    QCOMPARE(summary[1].frequencyKHz, 101);
    QCOMPARE(summary[1].hits, 2);
    QCOMPARE(summary[1].blocks, 4);
    QCOMPARE(summary[1].highestPeak, 9000);
  }

  // Hits take the block length of the step time their hold began at; the summary adds their
  // times, and shows hundredths once any of them had short blocks.
  void hits_keepTheirBlockLength_andTheSummaryAddsTime() {
    SearchWithTracker run(QStringLiteral("100"), QStringLiteral("102"), QStringLiteral("100"));
    run.tracker.SetBlockMs(25);
    run.Run(QStringLiteral("up p4000 p4000 p4000"));  // 100 held 3 blocks, still going on
    run.tracker.SetBlockMs(100);
    run.Run(QStringLiteral("q p5000 p5000 q p6000 q"));  // 101 for 2 blocks, 100 again for 1
    QCOMPARE(run.tracker.Count(), std::size_t{3});
    QCOMPARE(run.tracker.At(2).blocks, 3);
    QCOMPARE(run.tracker.At(2).blockMs, 25);  // the length it began with
    QCOMPARE(velmora::DurationSecondsText(run.tracker.At(2)), QStringLiteral("0.08"));
    QCOMPARE(velmora::DurationSecondsText(run.tracker.At(1)), QStringLiteral("0.2"));
    const std::vector<FrequencySummary> summary = run.tracker.Summary();
    QCOMPARE(summary.size(), std::size_t{2});
    QCOMPARE(summary[0].frequencyKHz, 100);
    QCOMPARE(summary[0].milliseconds, 175);
    QVERIFY(summary[0].hundredths);
    QCOMPARE(velmora::DurationSecondsText(summary[0].milliseconds, summary[0].hundredths), QStringLiteral("0.18"));
    QCOMPARE(summary[1].milliseconds, 200);
    QVERIFY(!summary[1].hundredths);
  }

  void tracker_keepsOnlyNewestHits_whenCapacityReached() {
    QuietWindow window;
    window.fields = {u"100", u"200", u"1", u"100"};
    velmora::SearchController search(window, window);
    HitTracker tracker(velmora::CurrentLocalTimestamp, 3);
    RowCounter rows;
    rows.tracker = &tracker;
    tracker.AddObserver(&rows);
    search.SetHoldListener(&tracker);
    search.OnSearchUp();
    std::uint64_t sequence = 0;
    for (int hold = 0; hold < 5; ++hold) {
      search.OnProcess(velmora::SearchBlock{sequence++, 0});
      search.OnProcess(velmora::SearchBlock{sequence++, 5000});
    }
    search.OnProcess(velmora::SearchBlock{sequence++, 0});
    QCOMPARE(tracker.Count(), std::size_t{3});
    QCOMPARE(rows.rows, 3);
    QCOMPARE(rows.finished.join(QLatin1Char(' ')), QStringLiteral("101 102 103 104 105"));
    QCOMPARE(tracker.At(0).frequencyKHz, 105);
    QCOMPARE(tracker.At(2).frequencyKHz, 103);
    tracker.ClearFinished();
    QCOMPARE(rows.rows, 0);
    QCOMPARE(tracker.Count(), std::size_t{0});
    tracker.RemoveObserver(&rows);
  }

  // Hits of earlier runs go below this run's, only as far as the capacity leaves room (their
  // newest first), and this run's hits carry the run they were found in.
  void earlierHits_goBelowThisRuns_withinTheCapacity() {
    HitTracker tracker([] { return velmora::LocalTimestamp{5000, 0}; }, 3);
    RowCounter rows;
    rows.tracker = &tracker;
    tracker.AddObserver(&rows);
    tracker.OnHoldBegan(velmora::Hold{105, 1, 1, 100});
    tracker.OnHoldEnded(velmora::Hold{105, 1, 1, 100}, velmora::HoldEnd::SteppedOn);
    std::vector<Hit> earlier(3);
    for (int i = 0; i < 3; ++i) {
      earlier[static_cast<std::size_t>(i)].frequencyKHz = 101 + i;
      earlier[static_cast<std::size_t>(i)].run = velmora::LocalTimestamp{1000, 0};
    }
    tracker.AddEarlier(earlier);
    QCOMPARE(tracker.Count(), std::size_t{3});
    QCOMPARE(tracker.At(0).frequencyKHz, 105);
    QCOMPARE(tracker.At(0).run.msSinceEpoch, tracker.Run().msSinceEpoch);
    QCOMPARE(tracker.At(1).frequencyKHz, 103);
    QCOMPARE(tracker.At(2).frequencyKHz, 102);
    QCOMPARE(tracker.At(2).run.msSinceEpoch, std::int64_t{1000});
    tracker.AddEarlier(earlier);  // no room left: nothing changes
    QCOMPARE(tracker.Count(), std::size_t{3});
    tracker.RemoveObserver(&rows);
  }
};

QTEST_GUILESS_MAIN(HitTrackerTest)
#include "tst_hit_tracker.moc"
