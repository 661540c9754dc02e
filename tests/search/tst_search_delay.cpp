// SPDX-License-Identifier: GPL-3.0-or-later
// The search behind a late receiver: blocks carry their first-sample time and 5 ms slice
// peaks, tunings come back with the time their write returned, and a loud block is blamed on
// the frequency heard when its first loud slice began.
//
// A small simulated receiver drives it: the audio of a tuning written at t is heard from
// t + the real delay; one channel is loud while it is on; every block (100 ms, or 50 or 25 at
// the shorter step times) reaches the search a processing latency after its end; each tuning's write returns 2 ms after the search asked,
// and its report arrives before the next block.
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "search/search_controller.h"

using velmora::Hold;
using velmora::HoldEnd;
using velmora::SearchActivity;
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
  std::int64_t blockNs = velmora::kSearchBlockNs;  // the step time
  std::int32_t channel = 0;
  std::int64_t onFromNs = 0, onToNs = INT64_MAX;
  // The tuning (counted from 0) that the receiver does not take: its report says so, and the
  // receiver goes on playing what it played before.
  std::ptrdiff_t notTaken = -1;

  SearchFields fields;
  std::vector<std::int32_t> tuned;
  std::vector<int> blockOfTuning;  // the block during whose handling each tuning was asked
  QStringList holds;               // B<f> / E<f>:<why>
  std::vector<SearchActivity> activities;  // one per block
  std::vector<std::pair<std::int64_t, std::int32_t>> written;  // (write returned, f)
  struct Report {
    std::int32_t frequencyKHz;
    std::int64_t writeReturnedNs;
    bool taken;
  };
  std::vector<Report> pendingReports;
  std::int64_t nowNs = 0;
  int block = -1;

  SearchFields ReadFields() override { return fields; }
  void ShowLevel(std::int32_t) override {}
  void ShowFrequency(std::int32_t f) override { fields.current = QString::number(f).toStdU16String(); }
  void Tune(std::int32_t f) override {
    const bool taken = static_cast<std::ptrdiff_t>(tuned.size()) != notTaken;
    tuned.push_back(f);
    blockOfTuning.push_back(block);
    if (taken) written.emplace_back(nowNs + 2 * kMs, f);
    pendingReports.push_back({f, nowNs + 2 * kMs, taken});
  }
  void OnHoldBegan(const Hold& hold) override { holds << QStringLiteral("B%1").arg(hold.frequencyKHz); }
  void OnHoldEnded(const Hold& hold, HoldEnd reason) override {
    holds << QStringLiteral("E%1:%2").arg(hold.frequencyKHz).arg(reason == HoldEnd::LongestHold ? "longest" : "other");
  }
  void OnSearchProgress(const velmora::SearchProgress& progress) override { activities.push_back(progress.activity); }

  std::int32_t LevelAt(std::int64_t t) const {
    std::int32_t heard = -1;
    for (const auto& [when, f] : written)
      if (when + realDelayNs <= t) heard = f;
    return heard == channel && t >= onFromNs && t < onToNs ? kLoud : kNoise;
  }

  void Deliver(SearchController& search) {
    const auto reports = std::move(pendingReports);
    pendingReports.clear();
    for (const Report& report : reports) search.OnTuningReport(report.frequencyKHz, report.writeReturnedNs, report.taken);
  }

  void RunBlocks(SearchController& search, int count) {
    for (int i = 0; i < count; ++i) {
      ++block;
      SearchBlock b;
      b.sequence = static_cast<std::uint64_t>(block) + 1;
      b.firstSampleNs = firstBlockNs + block * blockNs;
      b.sliceCount = static_cast<std::int32_t>(blockNs / velmora::kSearchSliceNs);
      for (int s = 0; s < b.sliceCount; ++s) {
        // A slice is as loud as its loudest part.
        const std::int64_t from = b.firstSampleNs + s * velmora::kSearchSliceNs;
        const auto slice = static_cast<std::size_t>(s);
        b.slicePeaks[slice] = std::max(LevelAt(from), LevelAt(from + velmora::kSearchSliceNs - 1));
        b.peak = std::max(b.peak, b.slicePeaks[slice]);
      }
      nowNs = b.firstSampleNs + blockNs + latencyNs;
      search.OnProcess(b);
      Deliver(search);
    }
  }

  QString Log() const {
    QStringList t;
    for (auto f : tuned) t << QString::number(f);
    return QStringLiteral("tuned %1; holds %2").arg(t.join(u' '), holds.join(u' '));
  }
};

// The search behind a receiver `realDelayMs` late, with its receiver delay option at
// `optionMs`, over 1000..1100 step 1 from 1000 unless told otherwise, the one live channel at
// `channel`, stepping every `stepMs`.
struct LateReceiver {
  SimulatedReceiver sim;
  SearchController search{sim, sim};
  SearchOptions options;
  int stepMs;

  LateReceiver(int realDelayMs, int optionMs, std::int32_t channel = 1010,
               SearchFields fields = {u"1000", u"1100", u"1", u"1000"}, int stepTimeMs = 100)
      : stepMs(stepTimeMs) {
    sim.realDelayNs = realDelayMs * kMs;
    sim.blockNs = stepTimeMs * kMs;
    options.stepTimeMs = stepTimeMs;
    sim.channel = channel;
    sim.fields = std::move(fields);
    options.receiverDelayMs = optionMs;
    search.SetHoldListener(&sim);
  }

  // Sets the options and starts an upward search 50 ms before the first block, the receiver
  // taking the first tuning at once.
  void StartUp() {
    search.SetOptions(options);
    sim.nowNs = sim.firstBlockNs - 50 * kMs;
    search.OnSearchUp();
    sim.Deliver(search);
  }

  void Run(int blocks) { sim.RunBlocks(search, blocks); }
  // As long as `blocks` blocks of 100 ms, at the step time.
  void RunFor(int blocks) { sim.RunBlocks(search, blocks * 100 / stepMs); }

  // What the tunings from `from` on were.
  std::vector<std::int32_t> TunedSince(std::size_t from) const {
    return {sim.tuned.begin() + static_cast<std::ptrdiff_t>(from), sim.tuned.end()};
  }
};

struct MeasureResults : velmora::DelayMeasureListener {
  std::vector<velmora::DelayMeasureResult> results;
  void OnDelayMeasured(const velmora::DelayMeasureResult& r) override { results.push_back(r); }
};

// Late receivers the search is set right (or nearly right) for: it must hold on the channel.
// Range 1000..1100 from 1000 upward, the channel at 1010; the loud part of the blamed block
// starts (latency + 2 + delay) mod the step time into it.
void AddLateReceiverRows() {
  QTest::addColumn<int>("stepMs");
  QTest::addColumn<int>("realDelayMs");
  QTest::addColumn<int>("optionMs");
  QTest::addColumn<int>("latencyMs");
  QTest::newRow("150 ms matched, loud from the middle of the block") << 100 << 150 << 150 << 10;
  QTest::newRow("300 ms matched, loud from the start of the block") << 100 << 300 << 300 << 10;
  QTest::newRow("500 ms matched, loud near the end of the block") << 100 << 500 << 500 << 80;
  QTest::newRow("230 ms matched, not a multiple of 100 ms") << 100 << 230 << 230 << 10;
  QTest::newRow("185 ms matched, loud only in the block's last slice") << 100 << 185 << 185 << 10;
  QTest::newRow("300 ms set 25 ms too long") << 100 << 300 << 325 << 10;
  QTest::newRow("300 ms set 40 ms too short") << 100 << 300 << 260 << 10;
  // Shorter steps: more tunings lie between the channel's and its audio, and a block is only
  // 10 or 5 slices; the delay, set right, still puts the sound on the channel.
  QTest::newRow("step 50, 150 ms matched") << 50 << 150 << 150 << 10;
  QTest::newRow("step 50, 230 ms matched") << 50 << 230 << 230 << 10;
  QTest::newRow("step 50, 150 ms set 20 ms too long") << 50 << 150 << 170 << 10;
  QTest::newRow("step 50, 150 ms set 20 ms too short") << 50 << 150 << 130 << 10;
  QTest::newRow("step 25, 150 ms matched") << 25 << 150 << 150 << 10;
  QTest::newRow("step 25, 300 ms matched") << 25 << 300 << 300 << 10;
  QTest::newRow("step 25, 185 ms matched, loud only in the block's last slice") << 25 << 185 << 185 << 10;
  QTest::newRow("step 25, 150 ms set 10 ms too long") << 25 << 150 << 160 << 10;
  QTest::newRow("step 25, 150 ms set 10 ms too short") << 25 << 150 << 140 << 10;
}

// The receiver delays Measure is run behind.
void AddMeasureRows() {
  QTest::addColumn<int>("stepMs");
  QTest::addColumn<int>("realDelayMs");
  QTest::newRow("150 ms") << 100 << 150;
  QTest::newRow("230 ms") << 100 << 230;
  QTest::newRow("500 ms") << 100 << 500;
  QTest::newRow("step 50, 150 ms") << 50 << 150;
  QTest::newRow("step 25, 150 ms") << 25 << 150;
  QTest::newRow("step 25, 230 ms") << 25 << 230;
  QTest::newRow("step 25, 500 ms") << 25 << 500;
}

}  // namespace

class SearchDelayTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void search_holdsOnTheLiveChannel_behindALateReceiver_data() { AddLateReceiverRows(); }

  // The steps overshoot, the search goes back once, and then stays; quiet blocks step at the
  // full rate, one tuning per block, never two.
  void search_holdsOnTheLiveChannel_behindALateReceiver() {
    QFETCH(int, stepMs);
    QFETCH(int, realDelayMs);
    QFETCH(int, optionMs);
    QFETCH(int, latencyMs);
    LateReceiver late(realDelayMs, optionMs, 1010, {u"1000", u"1100", u"1", u"1000"}, stepMs);
    late.sim.latencyNs = latencyMs * kMs;
    late.StartUp();
    late.RunFor(60);

    const QString log = late.sim.Log();
    QVERIFY2(late.sim.holds == QStringList{QStringLiteral("B1010")}, qPrintable(log));
    QVERIFY2(late.search.CurrentHold().has_value(), qPrintable(log));
    QCOMPARE(late.search.Current(), 1010);
    QCOMPARE(late.sim.tuned.back(), 1010);
    for (std::size_t i = 1; i < late.sim.tuned.size(); ++i)
      QVERIFY(late.sim.blockOfTuning[i] > late.sim.blockOfTuning[i - 1]);
  }

  void listSearch_holdsOnTheLiveChannel_behindALateReceiver_data() { AddLateReceiverRows(); }

  // The same over a list whose channels lie far apart, out of order: the search goes back to
  // the channel the audio was from, not to a kHz Step away, and only list channels are tuned.
  void listSearch_holdsOnTheLiveChannel_behindALateReceiver() {
    QFETCH(int, realDelayMs);
    QFETCH(int, optionMs);
    QFETCH(int, latencyMs);
    const std::vector<std::int32_t> channels = {1000, 5000, 1010, 3000, 2000, 7000, 4000};
    std::vector<velmora::ListedChannel> listed;
    for (const std::int32_t f : channels) listed.push_back({f, true});
    listed.push_back({1500, false});
    LateReceiver late(realDelayMs, optionMs);
    late.sim.latencyNs = latencyMs * kMs;
    late.search.SetChannelList(velmora::ChannelWalk(listed));
    late.StartUp();
    late.Run(60);

    const QString log = late.sim.Log();
    QVERIFY2(late.sim.holds == QStringList{QStringLiteral("B1010")}, qPrintable(log));
    QVERIFY2(late.search.CurrentHold().has_value(), qPrintable(log));
    QCOMPARE(late.sim.tuned.back(), 1010);
    for (std::size_t i = 0; i < late.sim.tuned.size(); ++i) {
      QVERIFY2(std::find(channels.begin(), channels.end(), late.sim.tuned[i]) != channels.end(), qPrintable(log));
      if (i > 0) QVERIFY(late.sim.blockOfTuning[i] > late.sim.blockOfTuning[i - 1]);
    }
  }

  void search_waitsForTheChannelsOwnAudio_afterGoingBack_data() { AddLateReceiverRows(); }

  // Blocks whose audio began before the back-tuning's own audio neither step nor hold: after
  // going back the search sends nothing and waits, then holds on the channel's own blocks.
  void search_waitsForTheChannelsOwnAudio_afterGoingBack() {
    QFETCH(int, stepMs);
    QFETCH(int, realDelayMs);
    QFETCH(int, optionMs);
    QFETCH(int, latencyMs);
    LateReceiver late(realDelayMs, optionMs, 1010, {u"1000", u"1100", u"1", u"1000"}, stepMs);
    late.sim.latencyNs = latencyMs * kMs;
    late.StartUp();
    late.RunFor(40);
    const auto back = std::find(late.sim.tuned.begin() + 11, late.sim.tuned.end(), 1010);
    QVERIFY2(back != late.sim.tuned.end(), qPrintable(late.sim.Log()));
    QCOMPARE(back + 1, late.sim.tuned.end());  // nothing tuned after going back
    QVERIFY(*(back - 1) > 1010);               // it had stepped past while the audio was late

    // Block by block: stepping, the block that sends it back (a hold begins), waiting while the
    // audio in between comes, then holding on the channel's own audio until the end.
    const auto& seen = late.sim.activities;
    const auto wentBack = static_cast<std::size_t>(late.sim.blockOfTuning[static_cast<std::size_t>(back - late.sim.tuned.begin())]);
    QVERIFY(std::all_of(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(wentBack),
                        [](SearchActivity a) { return a == SearchActivity::Stepped; }));
    QCOMPARE(seen[wentBack], SearchActivity::Holding);
    std::size_t ownAudio = wentBack + 1;
    while (ownAudio < seen.size() && seen[ownAudio] == SearchActivity::Waiting) ++ownAudio;
    QVERIFY2(ownAudio > wentBack + 1, "no block waited for the channel's own audio");
    QVERIFY(std::all_of(seen.begin() + static_cast<std::ptrdiff_t>(ownAudio), seen.end(),
                        [](SearchActivity a) { return a == SearchActivity::Holding; }));
  }

  void search_holdsWhereTheLateAudioIs_withoutTheOption_data() {
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<int>("realDelayMs");
    QTest::addColumn<int>("expectedHeld");
    QTest::newRow("no delay: the plain search holds on the channel") << 100 << 0 << 1010;
    QTest::newRow("300 ms late holds three steps past") << 100 << 300 << 1013;
    QTest::newRow("150 ms late holds one step past") << 100 << 150 << 1011;
    QTest::newRow("step 50, no delay: on the channel") << 50 << 0 << 1010;
    QTest::newRow("step 25, no delay: on the channel") << 25 << 0 << 1010;
    QTest::newRow("step 25, 150 ms late holds six steps past") << 25 << 150 << 1016;
  }

  // Without the option the late audio holds the search past the channel, where it is quiet,
  // so the channel is lost; with no delay it is the plain search.
  void search_holdsWhereTheLateAudioIs_withoutTheOption() {
    QFETCH(int, stepMs);
    QFETCH(int, realDelayMs);
    QFETCH(int, expectedHeld);
    LateReceiver late(realDelayMs, 0, 1010, {u"1000", u"1100", u"1", u"1000"}, stepMs);
    late.StartUp();
    late.RunFor(60);
    const QString log = late.sim.Log();
    QVERIFY2(!late.sim.holds.isEmpty() && late.sim.holds.first() == QStringLiteral("B%1").arg(expectedHeld), qPrintable(log));
    for (std::size_t i = 1; i < late.sim.tuned.size(); ++i)
      QVERIFY(late.sim.blockOfTuning[i] > late.sim.blockOfTuning[i - 1]);
    if (realDelayMs == 0) {
      QVERIFY2(late.search.CurrentHold().has_value() && late.sim.holds.size() == 1, qPrintable(log));
      QCOMPARE(late.search.Current(), 1010);
      QCOMPARE(late.sim.tuned.back(), 1010);
    } else {
      QVERIFY2(!late.search.CurrentHold().has_value(), qPrintable(log));
    }
  }

  // The channel goes quiet before the search is back: judged on its own blocks it steps on.
  void search_stepsOnFromTheBlamedFrequency_whenTheChannelHasEnded() {
    LateReceiver late(300, 300);
    late.StartUp();
    late.Run(10);  // the search is at 1009 or 1010
    // On only while the channel's first audio arrives, off before the back-tuning is heard.
    late.sim.onFromNs = 0;
    late.sim.onToNs = late.sim.firstBlockNs + 16 * 100 * kMs;
    late.Run(25);
    const auto back = std::find(late.sim.tuned.begin() + 11, late.sim.tuned.end(), 1010);
    QVERIFY(back != late.sim.tuned.end());
    QCOMPARE(*(back + 1), 1011);  // stepped on from the channel, one step
    QVERIFY(!late.search.CurrentHold().has_value());
    QCOMPARE(late.sim.holds.mid(0, 2), (QStringList{QStringLiteral("B1010"), QStringLiteral("E1010:other")}));
  }

  // Left by the longest hold, the channel's late audio is not blamed on it again; the next
  // pass holds on it once more.
  void longestHold_isNotUndoneByTheLateAudio_andHoldsAgainNextPass() {
    LateReceiver late(300, 300, 1005, {u"1000", u"1020", u"1", u"1000"});
    late.options.longestHoldS = 1;
    late.StartUp();
    late.Run(120);
    QStringList expected;
    for (int pass = 0; pass < 3; ++pass) expected << QStringLiteral("B1005") << QStringLiteral("E1005:longest");
    QCOMPARE(late.sim.holds.mid(0, 6), expected);
    // Between two holds the search went once round the ring: 1006..1019, 1000..1004, then 1005.
    const auto firstHold = std::find(late.sim.tuned.begin() + 6, late.sim.tuned.end(), 1005);  // went back
    QVERIFY(firstHold != late.sim.tuned.end());
    const auto firstEnd = firstHold + 1;
    std::vector<std::int32_t> lap(firstEnd, firstEnd + 20);
    std::vector<std::int32_t> ring;
    for (int f = 1006; f < 1020; ++f) ring.push_back(f);
    for (int f = 1000; f <= 1005; ++f) ring.push_back(f);
    QCOMPARE(lap, ring);
  }

  // The priority channel 500, outside the range 1000..1100, looked in on every second and on
  // the air for the first 2.5 s: the search holds there, whether the visit's judged block
  // already had its sound (the delay set right) or the sound came only after the search had
  // tuned back (set too short), and afterwards goes on in its range.
  void priority_behindALateReceiver_holdsThere_andComesBackIntoTheRange_data() {
    QTest::addColumn<int>("realDelayMs");
    QTest::addColumn<int>("optionMs");
    QTest::newRow("200 ms matched") << 200 << 200;
    QTest::newRow("320 ms set 120 ms short") << 320 << 200;
  }
  void priority_behindALateReceiver_holdsThere_andComesBackIntoTheRange() {
    QFETCH(int, realDelayMs);
    QFETCH(int, optionMs);
    LateReceiver late(realDelayMs, optionMs, 500);
    late.sim.onToNs = late.sim.firstBlockNs + 2500 * kMs;
    late.search.SetPriority(500, 1);
    late.StartUp();
    late.Run(60);
    QVERIFY2(late.sim.holds.contains(QStringLiteral("B500")), qPrintable(late.sim.Log()));
    for (const std::int32_t f : late.sim.tuned)
      QVERIFY2(f == 500 || (f >= 1000 && f < 1100), qPrintable(late.sim.Log()));
  }

  void measure_findsTheReceiversDelay_onTheHeldChannel_data() { AddMeasureRows(); }

  // Three times away and back; the displays keep the channel, no automatic step is made, and
  // afterwards the search holds there as before.
  void measure_findsTheReceiversDelay_onTheHeldChannel() {
    QFETCH(int, stepMs);
    QFETCH(int, realDelayMs);
    LateReceiver late(realDelayMs, realDelayMs, 1010, {u"1000", u"1100", u"1", u"1000"}, stepMs);
    late.StartUp();
    late.RunFor(30);
    QCOMPARE(late.search.Current(), 1010);
    const std::size_t before = late.sim.tuned.size();
    const std::size_t blocksBefore = late.sim.activities.size();

    MeasureResults done;
    QVERIFY(late.search.StartDelayMeasure(done));
    late.sim.Deliver(late.search);
    late.RunFor(60);
    QCOMPARE(done.results.size(), std::size_t{1});
    QVERIFY(done.results[0].measured);
    QVERIFY(!done.results[0].tuningNotTaken);
    QCOMPARE(done.results[0].delayMs, realDelayMs / 10 * 10 + (realDelayMs % 10 >= 5 ? 10 : 0));
    QCOMPARE(late.TunedSince(before), (std::vector<std::int32_t>{1110, 1010, 1110, 1010, 1110, 1010}));
    QCOMPARE(late.search.Current(), 1010);
    QVERIFY(late.search.CurrentHold().has_value());
    QVERIFY(!late.search.MeasuringDelay());
    // Measuring from the first block on, holding again once it is over.
    QCOMPARE(late.sim.activities[blocksBefore], SearchActivity::Measuring);
    QCOMPARE(late.sim.activities.back(), SearchActivity::Holding);
  }

  // No level change within 2 s (the channel went off the air): no result, the search goes on.
  void measure_endsWithoutAResult_whenTheLevelDoesNotChange() {
    LateReceiver late(150, 150);
    late.StartUp();
    late.Run(30);
    MeasureResults done;
    QVERIFY(late.search.StartDelayMeasure(done));
    late.sim.Deliver(late.search);
    late.sim.onToNs = late.sim.nowNs;  // off the air from now on
    const std::size_t before = late.sim.tuned.size();
    late.Run(25);
    QCOMPARE(done.results.size(), std::size_t{1});
    QVERIFY(!done.results[0].measured);
    QVERIFY(!done.results[0].tuningNotTaken);
    // Away, back once the level fell; no rise within 2 s; then quiet blocks step on again.
    QCOMPARE(late.sim.tuned[before - 1], 1110);
    QCOMPARE(late.sim.tuned[before], 1010);
    QVERIFY(late.sim.tuned.size() > before + 1);
    QCOMPARE(late.sim.tuned[before + 1], 1011);
  }

  void measure_saysSo_whenTheReceiverDidNotTakeATuning_data() {
    QTest::addColumn<int>("failing");  // which of the measurement's tunings, from 0
    QTest::addColumn<std::vector<std::int32_t>>("tunings");
    QTest::newRow("the first tune-away") << 0 << std::vector<std::int32_t>{1110, 1010};
    QTest::newRow("the first tune-back") << 1 << std::vector<std::int32_t>{1110, 1010, 1010};
    QTest::newRow("the last tune-back")
        << 5 << std::vector<std::int32_t>{1110, 1010, 1110, 1010, 1110, 1010, 1010};
  }

  // The level still changes (the receiver comes and goes, or stays where it was), but it times
  // nothing: no figure, a word that the receiver did not take a tuning, and the channel sent
  // once more at once. Nothing is measured from what follows.
  void measure_saysSo_whenTheReceiverDidNotTakeATuning() {
    QFETCH(int, failing);
    QFETCH(std::vector<std::int32_t>, tunings);
    LateReceiver late(150, 150);
    late.StartUp();
    late.Run(30);
    const std::size_t before = late.sim.tuned.size();
    late.sim.notTaken = static_cast<std::ptrdiff_t>(before) + failing;
    MeasureResults done;
    QVERIFY(late.search.StartDelayMeasure(done));
    late.sim.Deliver(late.search);
    late.Run(40);
    QCOMPARE(done.results.size(), std::size_t{1});
    QVERIFY(!done.results[0].measured);
    QVERIFY(done.results[0].tuningNotTaken);
    QVERIFY(!late.search.MeasuringDelay());
    const std::vector<std::int32_t> after = late.TunedSince(before);
    const auto shown = static_cast<std::ptrdiff_t>(std::min(after.size(), tunings.size()));
    QCOMPARE(std::vector<std::int32_t>(after.begin(), after.begin() + shown), tunings);
  }

  void measure_isRefusedWithoutAHold_andCancelTunesBack() {
    LateReceiver late(0, 0, 1010, {u"1000", u"1100", u"1", u"1005"});
    SearchController& search = late.search;
    MeasureResults done;
    QVERIFY(!search.StartDelayMeasure(done));  // stopped
    late.StartUp();
    late.Run(2);
    QVERIFY(!search.StartDelayMeasure(done));  // searching, not held
    late.Run(10);
    QVERIFY(search.CurrentHold().has_value());
    QVERIFY(search.StartDelayMeasure(done));
    QCOMPARE(late.sim.tuned.back(), 1110);
    search.CancelDelayMeasure();
    QCOMPARE(late.sim.tuned.back(), 1010);
    QVERIFY(!search.MeasuringDelay());
    late.Run(5);
    QVERIFY(done.results.empty());
    QCOMPARE(late.sim.tuned.back(), 1010);  // held as before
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
    MeasureResults done;

    QVERIFY(!search.StartDelayMeasure(done));
    QVERIFY(!search.MeasuringDelay());
    QCOMPARE(sim.tuned.size(), tunedBefore);
    for (std::int32_t f : sim.tuned) QVERIFY(velmora::InReceiverRange(f));
  }
};

QTEST_APPLESS_MAIN(SearchDelayTest)
#include "tst_search_delay.moc"
