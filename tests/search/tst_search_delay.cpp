// SPDX-License-Identifier: GPL-3.0-or-later
// The search behind a late receiver: blocks carry their first-sample time and 5 ms slice
// peaks, tunings come back with the time their write returned, and a loud block is blamed on
// the frequency heard when its first loud slice began.
//
// A small simulated receiver drives it: the audio of a tuning written at t is heard from
// t + the real delay; one channel is loud while it is on; every 100 ms block reaches the search
// a processing latency after its end; each tuning's write returns 2 ms after the search asked,
// and its report arrives before the next block.
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "search/search_controller.h"

using velmora::Hold;
using velmora::HoldEnd;
using velmora::SearchBlock;
using velmora::SearchController;
using velmora::SearchFields;
using velmora::SearchOptions;

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int32_t kLoud = 16000;
constexpr std::int32_t kNoise = 300;

class SimulatedReceiver : public velmora::SearchView, public velmora::FrequencyTuner, public velmora::HoldListener {
 public:
  std::int64_t realDelayNs = 0;
  std::int64_t latencyNs = 10 * kMs;
  std::int64_t firstBlockNs = 1000 * kMs;
  std::int32_t channel = 0;
  std::int64_t onFromNs = 0, onToNs = INT64_MAX;

  SearchFields fields;
  std::vector<std::int32_t> tuned;
  std::vector<int> blockOfTuning;  // the block during whose handling each tuning was asked
  QStringList holds;               // B<f> / E<f>:<why>
  std::vector<std::pair<std::int64_t, std::int32_t>> written;  // (write returned, f)
  std::vector<std::pair<std::int32_t, std::int64_t>> pendingReports;
  std::int64_t nowNs = 0;
  int block = -1;

  SearchFields ReadFields() override { return fields; }
  void ShowLevel(std::int32_t) override {}
  void ShowFrequency(std::int32_t f) override { fields.current = QString::number(f).toStdU16String(); }
  void Tune(std::int32_t f) override {
    tuned.push_back(f);
    blockOfTuning.push_back(block);
    written.emplace_back(nowNs + 2 * kMs, f);
    pendingReports.emplace_back(f, nowNs + 2 * kMs);
  }
  void OnHoldBegan(const Hold& hold) override { holds << QStringLiteral("B%1").arg(hold.frequencyKHz); }
  void OnHoldEnded(const Hold& hold, HoldEnd reason) override {
    holds << QStringLiteral("E%1:%2").arg(hold.frequencyKHz).arg(reason == HoldEnd::LongestHold ? "longest" : "other");
  }

  std::int32_t LevelAt(std::int64_t t) const {
    std::int32_t heard = -1;
    for (const auto& [when, f] : written)
      if (when + realDelayNs <= t) heard = f;
    return heard == channel && t >= onFromNs && t < onToNs ? kLoud : kNoise;
  }

  void Deliver(SearchController& search) {
    const auto reports = std::move(pendingReports);
    pendingReports.clear();
    for (const auto& [f, when] : reports) search.OnTuningReport(f, when);
  }

  void RunBlocks(SearchController& search, int count) {
    for (int i = 0; i < count; ++i) {
      ++block;
      SearchBlock b;
      b.sequence = static_cast<std::uint64_t>(block) + 1;
      b.firstSampleNs = firstBlockNs + block * 100 * kMs;
      for (int s = 0; s < velmora::kSearchBlockSlices; ++s) {
        // A slice is as loud as its loudest part.
        const std::int64_t from = b.firstSampleNs + s * velmora::kSearchSliceNs;
        const auto slice = static_cast<std::size_t>(s);
        b.slicePeaks[slice] = std::max(LevelAt(from), LevelAt(from + velmora::kSearchSliceNs - 1));
        b.peak = std::max(b.peak, b.slicePeaks[slice]);
      }
      nowNs = b.firstSampleNs + 100 * kMs + latencyNs;
      search.OnProcess(b);
      Deliver(search);
    }
  }
};

// Sets `options` and starts an upward search 50 ms before the first block, the receiver
// taking the first tuning at once.
void StartSearchUp(SimulatedReceiver& sim, SearchController& search, const SearchOptions& options) {
  search.SetOptions(options);
  sim.nowNs = sim.firstBlockNs - 50 * kMs;
  search.OnSearchUp();
  sim.Deliver(search);
}

}  // namespace

class SearchDelayTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void search_holdsOnTheLiveChannel_behindALateReceiver_data() {
    QTest::addColumn<int>("realDelayMs");
    QTest::addColumn<int>("optionMs");
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<int>("expectedHeld");  // where the first hold began
    // Range 1000..1100 from 1000 upward, the channel at 1010; the loud part of the blamed block
    // starts (latency + 2 + delay) mod 100 ms into it.
    QTest::newRow("no delay, option 0: the plain search") << 0 << 0 << 10 << 1010;
    QTest::newRow("150 ms matched, loud from the middle of the block") << 150 << 150 << 10 << 1010;
    QTest::newRow("300 ms matched, loud from the start of the block") << 300 << 300 << 10 << 1010;
    QTest::newRow("500 ms matched, loud near the end of the block") << 500 << 500 << 80 << 1010;
    QTest::newRow("230 ms matched, not a multiple of 100 ms") << 230 << 230 << 10 << 1010;
    QTest::newRow("185 ms matched, loud only in the block's last slice") << 185 << 185 << 10 << 1010;
    QTest::newRow("300 ms set 25 ms too long") << 300 << 325 << 10 << 1010;
    QTest::newRow("300 ms set 40 ms too short") << 300 << 260 << 10 << 1010;
    // Without the option the late audio holds the search past the channel, where it is quiet.
    QTest::newRow("300 ms with the option at 0 holds three steps late") << 300 << 0 << 10 << 1013;
    QTest::newRow("150 ms with the option at 0 holds one step late") << 150 << 0 << 10 << 1011;
  }

  void search_holdsOnTheLiveChannel_behindALateReceiver() {
    QFETCH(int, realDelayMs);
    QFETCH(int, optionMs);
    QFETCH(int, latencyMs);
    QFETCH(int, expectedHeld);
    SimulatedReceiver sim;
    sim.realDelayNs = realDelayMs * kMs;
    sim.latencyNs = latencyMs * kMs;
    sim.channel = 1010;
    sim.fields = {u"1000", u"1100", u"1", u"1000"};
    SearchController search(sim, sim);
    SearchOptions options;
    options.receiverDelayMs = optionMs;
    search.SetHoldListener(&sim);
    StartSearchUp(sim, search, options);
    sim.RunBlocks(search, 60);

    const QString log = QStringLiteral("tuned %1; holds %2").arg(
        [&] { QStringList t; for (auto f : sim.tuned) t << QString::number(f); return t.join(u' '); }(),
        sim.holds.join(u' '));
    QVERIFY2(!sim.holds.isEmpty() && sim.holds.first() == QStringLiteral("B%1").arg(expectedHeld), qPrintable(log));
    // Quiet blocks step at the full rate: one tuning per block, never two.
    for (std::size_t i = 1; i < sim.tuned.size(); ++i) QVERIFY(sim.blockOfTuning[i] > sim.blockOfTuning[i - 1]);
    if (optionMs != 0 || realDelayMs == 0) {
      // Exactly: the steps overshoot, the search goes back once, and then stays.
      QVERIFY2(search.CurrentHold().has_value() && sim.holds.size() == 1, qPrintable(log));
      QCOMPARE(search.Current(), 1010);
      QCOMPARE(sim.tuned.back(), 1010);
    } else {
      QVERIFY2(!search.CurrentHold().has_value(), qPrintable(log));  // the channel was lost
    }
  }

  // Blocks whose audio began before the back-tuning's own audio neither step nor hold: after
  // going back the search sends nothing until the channel's own blocks are judged.
  void search_ignoresTheBlocksInBetween_afterGoingBack() {
    SimulatedReceiver sim;
    sim.realDelayNs = 500 * kMs;
    sim.channel = 1010;
    sim.fields = {u"1000", u"1100", u"1", u"1000"};
    SearchController search(sim, sim);
    SearchOptions options;
    options.receiverDelayMs = 500;
    StartSearchUp(sim, search, options);
    sim.RunBlocks(search, 40);
    const auto back = std::find(sim.tuned.begin() + 11, sim.tuned.end(), 1010);
    QVERIFY(back != sim.tuned.end());
    QCOMPARE(back + 1, sim.tuned.end());  // nothing tuned after going back
    QVERIFY(*(back - 1) > 1010);           // it had stepped past while the audio was late
  }

  // The channel goes quiet before the search is back: judged on its own blocks it steps on.
  void search_stepsOnFromTheBlamedFrequency_whenTheChannelHasEnded() {
    SimulatedReceiver sim;
    sim.realDelayNs = 300 * kMs;
    sim.channel = 1010;
    sim.fields = {u"1000", u"1100", u"1", u"1000"};
    SearchController search(sim, sim);
    SearchOptions options;
    options.receiverDelayMs = 300;
    search.SetHoldListener(&sim);
    StartSearchUp(sim, search, options);
    sim.RunBlocks(search, 10);  // the search is at 1009 or 1010
    // On only while the channel's first audio arrives, off before the back-tuning is heard.
    sim.onFromNs = 0;
    sim.onToNs = sim.firstBlockNs + 16 * 100 * kMs;
    sim.RunBlocks(search, 25);
    const auto back = std::find(sim.tuned.begin() + 11, sim.tuned.end(), 1010);
    QVERIFY(back != sim.tuned.end());
    QCOMPARE(*(back + 1), 1011);  // stepped on from the channel, one step
    QVERIFY(!search.CurrentHold().has_value());
    QCOMPARE(sim.holds.mid(0, 2), (QStringList{QStringLiteral("B1010"), QStringLiteral("E1010:other")}));
  }

  // Left by the longest hold, the channel's late audio is not blamed on it again; the next
  // pass holds on it once more.
  void longestHold_isNotUndoneByTheLateAudio_andHoldsAgainNextPass() {
    SimulatedReceiver sim;
    sim.realDelayNs = 300 * kMs;
    sim.channel = 1005;
    sim.fields = {u"1000", u"1020", u"1", u"1000"};
    SearchController search(sim, sim);
    SearchOptions options;
    options.receiverDelayMs = 300;
    options.longestHoldS = 1;
    search.SetHoldListener(&sim);
    StartSearchUp(sim, search, options);
    sim.RunBlocks(search, 120);
    QStringList expected;
    for (int pass = 0; pass < 3; ++pass) expected << QStringLiteral("B1005") << QStringLiteral("E1005:longest");
    QCOMPARE(sim.holds.mid(0, 6), expected);
    // Between two holds the search went once round the ring: 1006..1019, 1000..1004, then 1005.
    const auto firstHold = std::find(sim.tuned.begin() + 6, sim.tuned.end(), 1005);  // went back
    QVERIFY(firstHold != sim.tuned.end());
    const auto firstEnd = firstHold + 1;
    std::vector<std::int32_t> lap(firstEnd, firstEnd + 20);
    std::vector<std::int32_t> ring;
    for (int f = 1006; f < 1020; ++f) ring.push_back(f);
    for (int f = 1000; f <= 1005; ++f) ring.push_back(f);
    QCOMPARE(lap, ring);
  }

  void measure_findsTheReceiversDelay_onTheHeldChannel_data() {
    QTest::addColumn<int>("realDelayMs");
    QTest::newRow("150 ms") << 150;
    QTest::newRow("230 ms") << 230;
    QTest::newRow("500 ms") << 500;
  }

  // Three times away and back; the displays keep the channel, no automatic step is made, and
  // afterwards the search holds there as before.
  void measure_findsTheReceiversDelay_onTheHeldChannel() {
    QFETCH(int, realDelayMs);
    SimulatedReceiver sim;
    sim.realDelayNs = realDelayMs * kMs;
    sim.channel = 1010;
    sim.fields = {u"1000", u"1100", u"1", u"1000"};
    SearchController search(sim, sim);
    SearchOptions options;
    options.receiverDelayMs = realDelayMs;
    StartSearchUp(sim, search, options);
    sim.RunBlocks(search, 30);
    QCOMPARE(search.Current(), 1010);
    const std::size_t before = sim.tuned.size();

    struct : SearchController::DelayMeasureListener {
      std::vector<velmora::DelayMeasureResult> results;
      void OnDelayMeasured(const velmora::DelayMeasureResult& r) override { results.push_back(r); }
    } done;
    QVERIFY(search.StartDelayMeasure(done));
    sim.Deliver(search);
    sim.RunBlocks(search, 60);
    QCOMPARE(done.results.size(), std::size_t{1});
    QVERIFY(done.results[0].measured);
    QCOMPARE(done.results[0].delayMs, realDelayMs / 10 * 10 + (realDelayMs % 10 >= 5 ? 10 : 0));
    QCOMPARE(std::vector<std::int32_t>(sim.tuned.begin() + static_cast<std::ptrdiff_t>(before), sim.tuned.end()),
             (std::vector<std::int32_t>{1110, 1010, 1110, 1010, 1110, 1010}));
    QCOMPARE(search.Current(), 1010);
    QVERIFY(search.CurrentHold().has_value());
    QVERIFY(!search.MeasuringDelay());
  }

  // No level change within 2 s (the channel went off the air): no result, the search goes on.
  void measure_endsWithoutAResult_whenTheLevelDoesNotChange() {
    SimulatedReceiver sim;
    sim.realDelayNs = 150 * kMs;
    sim.channel = 1010;
    sim.fields = {u"1000", u"1100", u"1", u"1000"};
    SearchController search(sim, sim);
    SearchOptions options;
    options.receiverDelayMs = 150;
    StartSearchUp(sim, search, options);
    sim.RunBlocks(search, 30);
    struct : SearchController::DelayMeasureListener {
      std::vector<velmora::DelayMeasureResult> results;
      void OnDelayMeasured(const velmora::DelayMeasureResult& r) override { results.push_back(r); }
    } done;
    QVERIFY(search.StartDelayMeasure(done));
    sim.Deliver(search);
    sim.onToNs = sim.nowNs;  // off the air from now on
    const std::size_t before = sim.tuned.size();
    sim.RunBlocks(search, 25);
    QCOMPARE(done.results.size(), std::size_t{1});
    QVERIFY(!done.results[0].measured);
    // Away, back once the level fell; no rise within 2 s; then quiet blocks step on again.
    QCOMPARE(sim.tuned[before - 1], 1110);
    QCOMPARE(sim.tuned[before], 1010);
    QVERIFY(sim.tuned.size() > before + 1);
    QCOMPARE(sim.tuned[before + 1], 1011);
  }

  void measure_isRefusedWithoutAHold_andCancelTunesBack() {
    SimulatedReceiver sim;
    sim.channel = 1010;
    sim.fields = {u"1000", u"1100", u"1", u"1005"};
    SearchController search(sim, sim);
    struct : SearchController::DelayMeasureListener {
      int calls = 0;
      void OnDelayMeasured(const velmora::DelayMeasureResult&) override { ++calls; }
    } done;
    QVERIFY(!search.StartDelayMeasure(done));  // stopped
    search.OnSearchUp();
    sim.Deliver(search);
    sim.RunBlocks(search, 2);
    QVERIFY(!search.StartDelayMeasure(done));  // searching, not held
    sim.RunBlocks(search, 10);
    QVERIFY(search.CurrentHold().has_value());
    QVERIFY(search.StartDelayMeasure(done));
    QCOMPARE(sim.tuned.back(), 1110);
    search.CancelDelayMeasure();
    QCOMPARE(sim.tuned.back(), 1010);
    QVERIFY(!search.MeasuringDelay());
    sim.RunBlocks(search, 5);
    QCOMPARE(done.calls, 0);
    QCOMPARE(sim.tuned.back(), 1010);  // held as before
  }

  // Near the top of 32 bits the tune-away wraps exactly as a search step of 100 kHz does, with
  // no signed overflow (the sanitizer build stops on one).
  void measure_tunesAwayWithTheSearchsOwnWrap_nearTheTopOf32Bits() {
    const velmora::DelayMeasurement measurement(2147483600, 1024);
    SimulatedReceiver sim;
    sim.fields = {u"0", u"0", u"100", u"2147483600"};
    SearchController search(sim, sim);
    search.OnTuneUp();
    QCOMPARE(measurement.FirstTuning(), -2147483596);
    QCOMPARE(measurement.FirstTuning(), search.Current());
  }

  void measure_isRefused_whereTheReceiverCannotTakeBothEnds_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("holds");
    // Nothing was sent there, so loud blocks hold nothing and there is nothing to measure.
    QTest::newRow("channel at 2147483600") << 2147483600 << false;
    // Held, but the tune-away (16777250) could not be sent.
    QTest::newRow("tune-away past the top edge") << 16777150 << true;
  }

  void measure_isRefused_whereTheReceiverCannotTakeBothEnds() {
    QFETCH(int, channel);
    QFETCH(bool, holds);
    SimulatedReceiver sim;
    sim.fields = {u"0", u"2147483647", u"0", QString::number(channel).toStdU16String()};
    SearchController search(sim, sim);
    search.OnSearchUp();
    for (int block = 0; block < 3; ++block) search.OnProcess(kLoud);
    QCOMPARE(search.CurrentHold().has_value(), holds);
    const std::size_t tunedBefore = sim.tuned.size();
    struct : SearchController::DelayMeasureListener {
      void OnDelayMeasured(const velmora::DelayMeasureResult&) override {}
    } done;

    QVERIFY(!search.StartDelayMeasure(done));
    QVERIFY(!search.MeasuringDelay());
    QCOMPARE(sim.tuned.size(), tunedBefore);
    for (std::int32_t f : sim.tuned) QVERIFY(velmora::InReceiverRange(f));
  }
};

QTEST_APPLESS_MAIN(SearchDelayTest)
#include "tst_search_delay.moc"
