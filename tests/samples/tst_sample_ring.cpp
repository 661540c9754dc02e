// SPDX-License-Identifier: GPL-3.0-or-later
// The recorded samples kept for later readers: what a reader gets back by position, that
// audio overwritten before or during a copy is reported and never handed out, and the same
// with the capture's writer and a reader on two threads.
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "samples/sample_ring.h"

using velmora::SampleRing;

namespace {

// Each sample follows from its position, so a copy holding samples of another turn of the
// ring shows.
std::int16_t SampleAt(std::uint64_t position) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((position * 7919u) & 0xFFFFu));
}

void WriteFrom(SampleRing& ring, std::uint64_t first, std::size_t count) {
  std::vector<std::int16_t> chunk(count);
  for (std::size_t i = 0; i < count; ++i) chunk[i] = SampleAt(first + i);
  ring.Write(chunk.data(), chunk.size());
}

bool HoldsPositions(const std::vector<std::int16_t>& copy, std::uint64_t from, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (copy[i] != SampleAt(from + i)) return false;
  }
  return true;
}

}  // namespace

class SampleRingTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A ring of 1000 samples written in chunks of `chunk` up to `written`; a read of `count`
  // from `from`.
  void read_copiesByPosition_orReportsTheLoss_data() {
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("copied");
    QTest::addColumn<bool>("overrun");
    QTest::addColumn<int>("oldest");

    QTest::newRow("nothing written") << 100 << 0 << 0 << 10 << 0 << false << 0;
    QTest::newRow("all there") << 100 << 500 << 100 << 200 << 200 << false << 0;
    QTest::newRow("only part written yet") << 100 << 500 << 450 << 200 << 50 << false << 0;
    QTest::newRow("ahead of the writer") << 100 << 500 << 600 << 10 << 0 << false << 0;
    QTest::newRow("across the wrap") << 300 << 2100 << 1900 << 200 << 200 << false << 1100;
    QTest::newRow("the whole ring, wrapped") << 300 << 2100 << 1100 << 1000 << 1000 << false << 1100;
    QTest::newRow("oldest just overwritten") << 300 << 2100 << 1099 << 10 << 0 << true << 1100;
    QTest::newRow("long gone") << 100 << 5000 << 10 << 10 << 0 << true << 4000;
    QTest::newRow("one chunk larger than the ring") << 2500 << 2500 << 1500 << 1000 << 1000 << false << 1500;
    QTest::newRow("its overwritten part") << 2500 << 2500 << 1499 << 10 << 0 << true << 1500;
  }
  void read_copiesByPosition_orReportsTheLoss() {
    QFETCH(int, chunk);
    QFETCH(int, written);
    QFETCH(int, from);
    QFETCH(int, count);
    SampleRing ring(1000);
    for (int at = 0; at < written; at += chunk)
      WriteFrom(ring, static_cast<std::uint64_t>(at), static_cast<std::size_t>(std::min(chunk, written - at)));
    QCOMPARE(ring.End(), static_cast<std::uint64_t>(written));

    std::vector<std::int16_t> out(static_cast<std::size_t>(count), 0);
    const SampleRing::ReadResult result =
        ring.Read(static_cast<std::uint64_t>(from), out.data(), static_cast<std::size_t>(count));
    QTEST(static_cast<int>(result.copied), "copied");
    QTEST(result.overrun, "overrun");
    QTEST(static_cast<int>(result.oldest), "oldest");
    QVERIFY(HoldsPositions(out, static_cast<std::uint64_t>(from), result.copied));
  }

  void ringFramesFor_holdsDelayPreRollAndSlack() {
    // The largest receiver delay and pre-roll with 2 s for the writer: 6 s at 48 kHz.
    QCOMPARE(velmora::SampleRingFramesFor(2000, 2000, 2000), std::size_t{288000});
    QCOMPARE(velmora::SampleRingFramesFor(-5, 300, 2000), std::size_t{110400});
  }

  // The capture's thread writes 100 ms chunks as fast as it can while a reader copies behind
  // it, sometimes keeping up and sometimes pausing past the ring, and in between copies the
  // oldest audio, which the writer is about to overwrite: every copy it accepts holds exactly
  // the positions it asked for.
  void read_neverHandsOutNewerAudio_whileTheWriterRuns() {
    constexpr std::size_t kCapacity = 9600;
    constexpr std::uint64_t kTotal = 4'800'000;  // 100 s of audio
    SampleRing ring(kCapacity);
    std::atomic<bool> done{false};
    std::thread writer([&] {
      std::vector<std::int16_t> chunk(4800);
      for (std::uint64_t at = 0; at < kTotal; at += chunk.size()) {
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = SampleAt(at + i);
        ring.Write(chunk.data(), chunk.size());
      }
      done.store(true);
    });

    std::vector<std::int16_t> out(3000);
    std::vector<std::int16_t> edgeCopy(kCapacity / 2);
    std::uint64_t next = 0;
    std::uint64_t accepted = 0, overruns = 0, torn = 0, reads = 0;
    while (!done.load() || next < ring.End()) {
      ++reads;
      const SampleRing::ReadResult result = ring.Read(next, out.data(), out.size());
      if (result.overrun) {
        ++overruns;
        QVERIFY(result.oldest > next);
        next = result.oldest;
        continue;
      }
      if (!HoldsPositions(out, next, result.copied)) ++torn;
      accepted += result.copied;
      next += result.copied;
      const std::uint64_t end = ring.End();
      if (end > kCapacity) {
        const std::uint64_t oldest = end - kCapacity + 16;
        const SampleRing::ReadResult edge = ring.Read(oldest, edgeCopy.data(), edgeCopy.size());
        if (!edge.overrun && !HoldsPositions(edgeCopy, oldest, edge.copied)) ++torn;
      }
      // Now and then a pause long enough for the writer to lap the reader.
      if (reads % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (result.copied == 0) std::this_thread::yield();
    }
    writer.join();
    QCOMPARE(torn, std::uint64_t{0});
    QVERIFY(accepted > 0);
    qInfo("accepted %llu of %llu samples, %llu overruns", static_cast<unsigned long long>(accepted),
          static_cast<unsigned long long>(kTotal), static_cast<unsigned long long>(overruns));
  }
};

QTEST_GUILESS_MAIN(SampleRingTest)
#include "tst_sample_ring.moc"
