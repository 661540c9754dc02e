// SPDX-License-Identifier: GPL-3.0-or-later
// Block records from the audio thread to the window's thread: in order, never torn, and a
// reader that fell behind gets the newest ones and is told how many it missed.
#include <QtTest>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "capture/block_ring.h"

using velmora::BlockRecord;
using velmora::BlockRing;

namespace {

// Every field follows from the sequence number, so a record pieced together from two
// different writes shows.
BlockRecord RecordFor(std::uint64_t sequence) {
  BlockRecord record;
  record.sequence = sequence;
  record.firstSampleNs = static_cast<std::int64_t>(sequence) * 100'000'000;
  record.peak = static_cast<std::int32_t>(sequence % 32769);
  for (std::size_t i = 0; i < record.slicePeaks.size(); ++i) {
    record.slicePeaks[i] = static_cast<std::int32_t>((sequence + i) % 32769);
  }
  return record;
}

bool IsWhole(const BlockRecord& record) {
  const BlockRecord expected = RecordFor(record.sequence);
  return record.firstSampleNs == expected.firstSampleNs && record.peak == expected.peak &&
         record.slicePeaks == expected.slicePeaks;
}

}  // namespace

class BlockRingTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void readNewer_deliversNewestInOrder_data() {
    QTest::addColumn<int>("published");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("firstDelivered");  // 0: nothing
    QTest::addColumn<int>("skipped");

    QTest::newRow("nothing published") << 0 << 0 << 64 << 0 << 0;
    QTest::newRow("reader up to date") << 10 << 10 << 64 << 0 << 0;
    QTest::newRow("one new block") << 10 << 9 << 64 << 10 << 0;
    QTest::newRow("all from the start") << 10 << 0 << 64 << 1 << 0;
    QTest::newRow("fell behind past the ring") << 200 << 5 << 64 << 138 << 132;
    QTest::newRow("room for the newest only") << 30 << 0 << 1 << 30 << 29;
    QTest::newRow("room for the newest few") << 30 << 20 << 4 << 27 << 6;
  }
  void readNewer_deliversNewestInOrder() {
    QFETCH(int, published);
    QFETCH(int, after);
    QFETCH(int, room);
    QFETCH(int, firstDelivered);
    QFETCH(int, skipped);

    BlockRing ring;
    for (int s = 1; s <= published; ++s) ring.Publish(RecordFor(static_cast<std::uint64_t>(s)));
    std::vector<BlockRecord> out(static_cast<std::size_t>(room));
    std::uint64_t missed = 99;
    const std::size_t count = ring.ReadNewer(static_cast<std::uint64_t>(after), out.data(),
                                             out.size(), missed);
    QCOMPARE(ring.NewestSequence(), static_cast<std::uint64_t>(published));
    QCOMPARE(missed, static_cast<std::uint64_t>(skipped));
    if (firstDelivered == 0) {
      QCOMPARE(count, std::size_t{0});
      return;
    }
    QCOMPARE(count, static_cast<std::size_t>(published - firstDelivered + 1));
    for (std::size_t i = 0; i < count; ++i) {
      QCOMPARE(out[i].sequence, static_cast<std::uint64_t>(firstDelivered) + i);
      QVERIFY(IsWhole(out[i]));
    }
  }

  // The writer runs flat out while the reader reads: every record read is whole and newer
  // than the one before, and what was neither read nor reported as skipped adds up to none.
  void readNewer_neverTearsARecord_whileTheWriterRuns() {
    BlockRing ring;
    constexpr std::uint64_t kRecords = 300'000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
      for (std::uint64_t s = 1; s <= kRecords; ++s) ring.Publish(RecordFor(s));
      done = true;
    });

    std::vector<BlockRecord> out(BlockRing::kCapacity);
    std::uint64_t last = 0;
    std::uint64_t read = 0;
    std::uint64_t skippedTotal = 0;
    bool allWhole = true;
    bool inOrder = true;
    for (;;) {
      const bool finished = done.load();
      std::uint64_t skipped = 0;
      const std::size_t count = ring.ReadNewer(last, out.data(), out.size(), skipped);
      skippedTotal += skipped;
      std::uint64_t previous = last;
      for (std::size_t i = 0; i < count; ++i) {
        allWhole = allWhole && IsWhole(out[i]);
        inOrder = inOrder && out[i].sequence > previous;
        previous = out[i].sequence;
      }
      read += count;
      last += count + skipped;
      inOrder = inOrder && previous <= last;
      if (finished && last == ring.NewestSequence()) break;
    }
    writer.join();
    QVERIFY(allWhole);
    QVERIFY(inOrder);
    QCOMPARE(last, kRecords);
    QCOMPARE(read + skippedTotal, kRecords);
  }
};

QTEST_APPLESS_MAIN(BlockRingTest)
#include "tst_block_ring.moc"
