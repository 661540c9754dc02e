// SPDX-License-Identifier: GPL-3.0-or-later
// Which samples make a hit's file: the pre-roll, the hold with its hang time, the receiver
// delay's trimmed pre-roll and left-out going back, and the shortest hit kept.
#include <QtTest>

#include <cstdint>

#include "recording/hit_audio_plan.h"

using velmora::HitAudioPlan;
using velmora::HitAudioShape;
using velmora::PlanHitAudio;
using velmora::SampleRange;

namespace {
// 100 ms blocks; positions below are written in blocks and 5 ms slices to read as the search
// sees them.
constexpr qint64 kBlock = 4800;
// At 48 samples to the millisecond, 5 ms are 240 samples and a 100 ms block holds 20 slices.
constexpr qint64 kSlice = 240;
constexpr qint64 kMs = 48;
}  // namespace

// Each _data slot fills a table and the slot of the same name without the suffix runs once per
// row. Columns are signed so that -1 can stand for an absent value; the positions of the plan
// itself are unsigned.
class HitAudioPlanTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void plan_coversPreRollToHoldEnd_data() {
    QTest::addColumn<qint64>("holdBegin");
    QTest::addColumn<qint64>("firstLoud");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<qint64>("ownAudioFrom");  // -1: no receiver delay
    QTest::addColumn<qint64>("backFrom");      // -1: no going back
    QTest::addColumn<qint64>("backTo");
    QTest::addColumn<qint64>("preRoll");
    QTest::addColumn<qint64>("minimum");
    QTest::addColumn<qint64>("begin1");
    QTest::addColumn<qint64>("end1");
    QTest::addColumn<qint64>("begin2");  // -1: one part
    QTest::addColumn<qint64>("end2");
    QTest::addColumn<bool>("trimmed");
    QTest::addColumn<bool>("leftOut");
    QTest::addColumn<bool>("longEnough");

    const qint64 b = 100 * kBlock;  // the hold's first block
    // 25 ms into the block: b is 480000 and loud 481200, so that a pre-roll counted from the block
    // and one counted from the loud slice give different results.
    const qint64 loud = b + 5 * kSlice;
    // 300 ms are 14400 samples, so the part runs from 466800 to 576000.
    QTest::newRow("pre-roll before the first loud slice, to the hold's end")
        << b << loud << b + 20 * kBlock << -1LL << -1LL << -1LL << 300 * kMs << 1000 * kMs
        << loud - 300 * kMs << b + 20 * kBlock << -1LL << -1LL << false << false << true;
    QTest::newRow("no pre-roll")
        << b << loud << b + 20 * kBlock << -1LL << -1LL << -1LL << 0LL << 1000 * kMs
        << loud << b + 20 * kBlock << -1LL << -1LL << false << false << true;
    // The first loud slice is at 720 and the pre-roll is 96000 samples; the start has to stop at
    // 0, as an unsigned subtraction would wrap round.
    QTest::newRow("pre-roll longer than all that was recorded")
        << 0LL << 3 * kSlice << 15 * kBlock << -1LL << -1LL << -1LL << 2000 * kMs << 1000 * kMs
        << 0LL << 15 * kBlock << -1LL << -1LL << false << false << true;
    // The hold is 900 ms, though the part with its pre-roll is 1175 ms: the pre-roll does not
    // count towards the minimum. The part is planned even so, and only longEnough tells that the
    // hit is too short.
    QTest::newRow("one block short of the minimum")
        << b << loud << b + 9 * kBlock << -1LL << -1LL << -1LL << 300 * kMs << 1000 * kMs
        << loud - 300 * kMs << b + 9 * kBlock << -1LL << -1LL << false << false << false;
    // The hold is 48000 samples from its first block, but only 43440 from the first loud slice, so
    // counting from the latter would reject it.
    QTest::newRow("exactly the minimum, counted from the first block as the hits are")
        << b << b + 19 * kSlice << b + 10 * kBlock << -1LL << -1LL << -1LL << 300 * kMs << 1000 * kMs
        << b + 19 * kSlice - 300 * kMs << b + 10 * kBlock << -1LL << -1LL << false << false << true;
    QTest::newRow("minimum 0 keeps a one-block hit")
        << b << loud << b + kBlock << -1LL << -1LL << -1LL << 300 * kMs << 0LL
        << loud - 300 * kMs << b + kBlock << -1LL << -1LL << false << false << true;
    // Own audio starts 4800 samples before the loud slice, inside the 14400 of the pre-roll, so
    // the part begins at 476400.
    QTest::newRow("delay: pre-roll trimmed to the channel's own audio")
        << b << loud << b + 20 * kBlock << loud - 100 * kMs << -1LL << -1LL << 300 * kMs << 1000 * kMs
        << loud - 100 * kMs << b + 20 * kBlock << -1LL << -1LL << true << false << true;
    // The later of the two starts wins, here the pre-roll's, and nothing counts as trimmed.
    QTest::newRow("delay: own audio began before the pre-roll")
        << b << loud << b + 20 * kBlock << loud - 500 * kMs << -1LL << -1LL << 300 * kMs << 1000 * kMs
        << loud - 300 * kMs << b + 20 * kBlock << -1LL << -1LL << false << false << true;
    // The start never moves past the first loud slice, though the own audio is said to begin 960
    // samples after it; the pre-roll is gone entirely.
    QTest::newRow("delay: onset put down to the tuning due just after it")
        << b << loud << b + 20 * kBlock << loud + 20 * kMs << -1LL << -1LL << 300 * kMs << 1000 * kMs
        << loud << b + 20 * kBlock << -1LL << -1LL << true << false << true;
    // Blamed at `loud`; the next tuning's audio began 60 ms later, the return's own audio 3
    // blocks after the blamed one.
    QTest::newRow("delay: going back left out")
        << b << loud << b + 20 * kBlock << loud - 100 * kMs << loud + 60 * kMs << b + 3 * kBlock
        << 300 * kMs << 1000 * kMs << loud - 100 * kMs << loud + 60 * kMs << b + 3 * kBlock
        << b + 20 * kBlock << true << true << true;
    // The return would be at block 5 of the hold, after its end at block 3, so there is no second
    // part. The flag is set all the same.
    QTest::newRow("delay: own audio quiet on return, the hold ended while going back")
        << b << loud << b + 3 * kBlock << loud - 400 * kMs << loud + 60 * kMs << b + 5 * kBlock
        << 300 * kMs << 0LL << loud - 300 * kMs << loud + 60 * kMs << -1LL << -1LL << false << true
        << true;
    // The cut is moved up from 50 ms before the first loud slice to the slice itself, so the first
    // part holds the whole pre-roll, 466800 to 481200.
    QTest::newRow("going back from before the first loud audio keeps the loud audio")
        << b << loud << b + 20 * kBlock << -1LL << loud - 50 * kMs << b + 3 * kBlock << 300 * kMs
        << 1000 * kMs << loud - 300 * kMs << loud << b + 3 * kBlock << b + 20 * kBlock << false << true
        << true;
    // No parts, yet longEnough is true with a minimum of 0: that flag alone does not say there is
    // something to write.
    QTest::newRow("an end before the first loud audio makes no audio")
        << b << loud << b - kBlock << -1LL << -1LL << -1LL << 0LL << 0LL << -1LL << -1LL << -1LL << -1LL
        << false << false << true;
  }
  void plan_coversPreRollToHoldEnd() {
    QFETCH(qint64, holdBegin);
    QFETCH(qint64, firstLoud);
    QFETCH(qint64, end);
    QFETCH(qint64, ownAudioFrom);
    QFETCH(qint64, backFrom);
    QFETCH(qint64, backTo);
    QFETCH(qint64, preRoll);
    QFETCH(qint64, minimum);
    QFETCH(qint64, begin1);
    QFETCH(qint64, end1);
    QFETCH(qint64, begin2);
    QFETCH(qint64, end2);

    const auto u = [](qint64 v) { return static_cast<std::uint64_t>(v); };
    HitAudioShape shape;
    shape.holdBegin = u(holdBegin);
    shape.firstLoud = u(firstLoud);
    shape.end = u(end);
    // The optional fields are set only for real values; -1 passed through the cast would become a
    // huge position.
    if (ownAudioFrom >= 0) shape.ownAudioFrom = u(ownAudioFrom);
    if (backFrom >= 0) shape.goingBack = SampleRange{u(backFrom), u(backTo)};
    const HitAudioPlan plan = PlanHitAudio(shape, u(preRoll), u(minimum));

    // The number of parts follows from the -1 marks in the expected columns.
    const std::size_t parts = begin1 < 0 ? 0 : begin2 < 0 ? 1 : 2;
    QCOMPARE(plan.partCount, parts);
    if (parts >= 1) QCOMPARE(plan.parts[0], (SampleRange{u(begin1), u(end1)}));
    if (parts == 2) QCOMPARE(plan.parts[1], (SampleRange{u(begin2), u(end2)}));
    QTEST(plan.preRollTrimmed, "trimmed");
    QTEST(plan.goingBackLeftOut, "leftOut");
    QTEST(plan.longEnough, "longEnough");
    // The gap between two parts is not counted. In the row with the going back left out, 7680 and
    // 81600 samples make 89280.
    const qint64 frames = (parts >= 1 ? end1 - begin1 : 0) + (parts == 2 ? end2 - begin2 : 0);
    QCOMPARE(static_cast<qint64>(plan.Frames()), frames);
  }

  void positionAtTime_countsFramesFromABlocksTime_data() {
    QTest::addColumn<qint64>("timeNs");
    QTest::addColumn<qint64>("expected");
    // The reference: position 480000 was recorded at 10 s.
    QTest::newRow("the reference itself") << 10'000'000'000LL << 480000LL;
    QTest::newRow("300 ms later") << 10'300'000'000LL << 494400LL;
    QTest::newRow("300 ms earlier") << 9'700'000'000LL << 465600LL;
    // 20 µs are 0.96 of a sample, which is rounded down.
    QTest::newRow("within a sample, later: that sample") << 10'000'020'000LL << 480000LL;
    // 10 µs earlier is -0.48 of a sample and must round down to -1. Plain integer division rounds
    // towards zero and would give 480000.
    QTest::newRow("within a sample, earlier: the one before") << 9'999'990'000LL << 479999LL;
    // 10.5 s before the reference are 504000 samples, more than the 480000 there are, so the
    // position is held at 0.
    QTest::newRow("before the first sample") << -500'000'000LL << 0LL;
  }
  void positionAtTime_countsFramesFromABlocksTime() {
    QFETCH(qint64, timeNs);
    // The arguments are the time asked for, then the reference's position and its time. The cast
    // matches the column's type, which QTEST requires.
    QTEST(static_cast<qint64>(velmora::PositionAtTime(timeNs, 480000, 10'000'000'000LL)), "expected");
  }
};

QTEST_GUILESS_MAIN(HitAudioPlanTest)
#include "tst_hit_audio_plan.moc"
