// SPDX-License-Identifier: GPL-3.0-or-later
// Where a hold's audio lies for its recording: from the blocks alone, and behind a late
// receiver from the tuning reports, with the going-back range closed by the return's report.
#include <QtTest>

#include <limits>
#include <optional>

#include "session/hold_audio_shaper.h"

using velmora::BlockRecord;
using velmora::HitAudioShape;
using velmora::HoldAudioShaper;
using velmora::SampleRange;

namespace {

constexpr std::int32_t kHoldLevel = 1000;
constexpr std::uint64_t kFirst = 480000;           // the hold's first block's first sample
constexpr std::int64_t kFirstNs = 10'000'000'000;  // ... and when it was recorded
constexpr std::int64_t kMs = 1'000'000;

// The block at `first` recorded at `firstNs`, loud from slice `loudFrom` on (-1: never).
BlockRecord Block(std::uint64_t first, std::int64_t firstNs, int loudFrom) {
  BlockRecord block;
  block.sequence = 7;
  block.firstSample = first;
  block.firstSampleNs = firstNs;
  for (int i = 0; i < block.sliceCount; ++i) {
    block.slicePeaks[static_cast<std::size_t>(i)] = loudFrom >= 0 && i >= loudFrom ? 9000 : 200;
  }
  block.peak = loudFrom >= 0 ? 9000 : 200;
  return block;
}

// The sample heard `ms` after the first block's first sample.
std::uint64_t At(std::int64_t ms) { return kFirst + static_cast<std::uint64_t>(ms * 48); }

struct Tuning {
  std::int32_t kHz;
  std::int64_t msFromFirstBlock;  // when its write returned
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<Tuning>)
Q_DECLARE_METATYPE(std::optional<std::uint64_t>)
Q_DECLARE_METATYPE(std::optional<SampleRange>)

class HoldAudioShaperTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void begin_placesThePreRollsLimitAndTheGoingBack_data() {
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("loudFrom");
    QTest::addColumn<std::vector<Tuning>>("tunings");  // reported before the hold
    QTest::addColumn<std::uint64_t>("firstLoud");
    QTest::addColumn<std::optional<std::uint64_t>>("ownAudioFrom");
    QTest::addColumn<std::optional<SampleRange>>("goingBack");
    const auto none = std::optional<std::uint64_t>();
    const auto noRange = std::optional<SampleRange>();
    constexpr std::uint64_t kOpen = std::numeric_limits<std::uint64_t>::max();

    QTest::newRow("no delay: the blocks alone")
        << 0 << 3 << std::vector<Tuning>{{146000, -500}, {146025, -100}} << At(15) << none << noRange;
    QTest::newRow("no slice loud: from the block's start")
        << 0 << -1 << std::vector<Tuning>{} << kFirst << none << noRange;
    QTest::newRow("delay, held where it was tuned last")
        << 300 << 2 << std::vector<Tuning>{{146025, -600}, {146000, -400}} << At(10)
        << std::optional<std::uint64_t>(At(-100)) << noRange;
    QTest::newRow("delay, blamed on a frequency stepped past")
        << 300 << 2 << std::vector<Tuning>{{146000, -600}, {146025, -400}, {146050, -200}} << At(10)
        << std::optional<std::uint64_t>(At(-300)) << std::optional<SampleRange>(SampleRange{At(-100), kOpen});
    QTest::newRow("delay, the frequency never reported")
        << 300 << 0 << std::vector<Tuning>{{146025, -400}} << kFirst << none << noRange;
  }
  void begin_placesThePreRollsLimitAndTheGoingBack() {
    QFETCH(int, delayMs);
    QFETCH(int, loudFrom);
    QFETCH(std::vector<Tuning>, tunings);
    QFETCH(std::uint64_t, firstLoud);
    QFETCH(std::optional<std::uint64_t>, ownAudioFrom);
    QFETCH(std::optional<SampleRange>, goingBack);
    HoldAudioShaper shaper;
    shaper.SetDelayMs(delayMs);
    for (const Tuning& tuning : tunings) shaper.OnTuning(tuning.kHz, kFirstNs + tuning.msFromFirstBlock * kMs);

    const HitAudioShape shape = shaper.Begin(146000, Block(kFirst, kFirstNs, loudFrom), kHoldLevel);
    QCOMPARE(shape.holdBegin, kFirst);
    QCOMPARE(shape.firstLoud, firstLoud);
    QCOMPARE(shape.end, kFirst + 4800);
    QCOMPARE(shape.ownAudioFrom, ownAudioFrom);
    QCOMPARE(shape.goingBack, goingBack);
  }

  // The hold grows block by block; the return's report closes the going-back range, and
  // reports of other frequencies do not.
  void extendAndReturn_growTheEnd_andCloseTheGoingBack() {
    HoldAudioShaper shaper;
    shaper.SetDelayMs(300);
    shaper.OnTuning(146000, kFirstNs - 600 * kMs);
    shaper.OnTuning(146025, kFirstNs - 400 * kMs);
    shaper.Begin(146000, Block(kFirst, kFirstNs, 0), kHoldLevel);
    shaper.OnTuning(146050, kFirstNs + 10 * kMs);  // a report of a tuning sent before the return
    QCOMPARE(shaper.Shape().goingBack->end, std::numeric_limits<std::uint64_t>::max());
    shaper.OnTuning(146000, kFirstNs + 30 * kMs);
    QCOMPARE(shaper.Shape().goingBack, std::optional<SampleRange>(SampleRange{At(-100), At(330)}));
    shaper.OnTuning(146000, kFirstNs + 900 * kMs);  // a later tuning is no return any more
    QCOMPARE(shaper.Shape().goingBack->end, At(330));

    shaper.Extend(Block(kFirst + 3 * 4800, kFirstNs + 300 * kMs, -1));
    QCOMPARE(shaper.Shape().end, kFirst + 4 * 4800);
    shaper.Extend(Block(kFirst + 4800, kFirstNs + 100 * kMs, -1));  // never shrinks
    QCOMPARE(shaper.Shape().end, kFirst + 4 * 4800);
  }
};

QTEST_APPLESS_MAIN(HoldAudioShaperTest)
#include "tst_hold_audio_shaper.moc"
