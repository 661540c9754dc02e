// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting the recorded stream into exact blocks (4800 frames, or 2400 or 1200 at the shorter
// step times), whatever pieces it arrives in.
#include <QtTest>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/block_cutter.h"
#include "capture/block_peak.h"
#include "capture/capture_callback.h"

using velmora::BlockCutter;
using velmora::CaptureState;

namespace {

constexpr std::size_t kBlockBytes = velmora::kBlockFrames * 2;

// Receives the notifications and keeps the record of each block the cutter finished.
struct Observer {
  CaptureState* capture = nullptr;
  std::vector<velmora::BlockRecord> blocks;
  std::vector<int> peaks;
  std::vector<int> commands;

  static void Post(void* context, int command) {
    auto* self = static_cast<Observer*>(context);
    velmora::BlockRecord record;
    std::uint64_t skipped = 0;
    const std::uint64_t seen = self->blocks.empty() ? self->capture->blocks.NewestSequence() - 1
                                                    : self->blocks.back().sequence;
    if (self->capture->blocks.ReadNewer(seen, &record, 1, skipped) == 1) self->blocks.push_back(record);
    self->peaks.push_back(self->capture->peak.load());
    self->commands.push_back(command);
  }
};

// A stream whose samples rise by one from each to the next: every 5 ms slice peaks at its last
// sample, so a lost, repeated or shifted byte anywhere changes the peak of a slice.
QByteArray Stream(std::size_t bytes) {
  QByteArray stream(static_cast<qsizetype>(bytes), '\0');
  for (std::size_t i = 0; i < bytes / 2; ++i) {
    const auto sample = static_cast<std::int16_t>(i % 32768);
    std::memcpy(stream.data() + 2 * i, &sample, 2);
  }
  return stream;
}

// Whether `record` is the measurement of the block at `bytes`: its peak and every slice's.
bool Measures(const velmora::BlockRecord& record, const char* bytes) {
  constexpr std::size_t kSliceBytes = velmora::kSliceFrames * 2;
  if (record.peak != velmora::BlockPeak(bytes, kBlockBytes)) return false;
  for (std::size_t s = 0; s < record.slicePeaks.size(); ++s) {
    if (record.slicePeaks[s] != velmora::BlockPeak(bytes + s * kSliceBytes, kSliceBytes)) return false;
  }
  return true;
}

// The stream's samples from `from` in the ring, `count` of them, as bytes; empty on a loss.
QByteArray RingBytes(const CaptureState& capture, std::uint64_t from, std::size_t count) {
  std::vector<std::int16_t> samples(count);
  const auto read = capture.samples->Read(from, samples.data(), count);
  if (read.overrun || read.copied != count) return {};
  return QByteArray(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(2 * count));
}

}  // namespace

class BlockCutterTest : public QObject {
  Q_OBJECT

  CaptureState m_capture;
  Observer m_observer;

  void Observe() {
    m_observer = Observer{};
    m_observer.capture = &m_capture;
    const std::lock_guard<std::mutex> guard(velmora::g_captureLock);
    velmora::g_notifyWindow = {&Observer::Post, &m_observer};
    velmora::g_notifyCommand = velmora::kLevelNotifyCommand;
  }

 private Q_SLOTS:
  void init() {
    m_capture.stopping = 0;
    m_capture.peak = 0;
  }
  void cleanup() {
    const std::lock_guard<std::mutex> guard(velmora::g_captureLock);
    velmora::g_notifyWindow = {};
  }

  void onChunk_yieldsExactBlocksHoldingEveryByteOnce_data() {
    QTest::addColumn<std::vector<std::size_t>>("chunkSizes");  // repeated until the end

    QTest::newRow("one byte at a time") << std::vector<std::size_t>{1};
    QTest::newRow("three bytes, splitting samples") << std::vector<std::size_t>{3};
    QTest::newRow("20 ms fragments") << std::vector<std::size_t>{1920};
    QTest::newRow("one byte short of a block") << std::vector<std::size_t>{kBlockBytes - 1};
    QTest::newRow("exact blocks") << std::vector<std::size_t>{kBlockBytes};
    QTest::newRow("one byte over a block") << std::vector<std::size_t>{kBlockBytes + 1};
    QTest::newRow("two blocks and a byte in one chunk")
        << std::vector<std::size_t>{2 * kBlockBytes + 1};
    QTest::newRow("mixed odd sizes") << std::vector<std::size_t>{7, 9593, 13, 28787, 1, 4097};
    QTest::newRow("empty chunks between") << std::vector<std::size_t>{0, 4801, 0, 0, 311};
  }
  void onChunk_yieldsExactBlocksHoldingEveryByteOnce() {
    QFETCH(std::vector<std::size_t>, chunkSizes);
    BlockCutter cutter(m_capture, kBlockBytes);
    Observe();

    const std::size_t total = 4 * kBlockBytes + kBlockBytes / 2 + 1;  // ends mid-block, mid-sample
    const QByteArray stream = Stream(total);
    std::size_t fed = 0;
    for (std::size_t n = 0; fed < total; ++n) {
      const std::size_t size = std::min(chunkSizes[n % chunkSizes.size()], total - fed);
      cutter.OnChunk(stream.constData() + fed, size, 0);
      fed += size;
    }

    QCOMPARE(m_observer.blocks.size(), std::size_t{4});
    QCOMPARE(m_observer.commands.size(), std::size_t{4});
    for (std::size_t b = 0; b < m_observer.blocks.size(); ++b) {
      const char* expected = stream.constData() + b * kBlockBytes;
      QVERIFY2(Measures(m_observer.blocks[b], expected), qPrintable(QString("block %1").arg(b)));
      QCOMPARE(m_observer.peaks[b], velmora::BlockPeak(expected, kBlockBytes));
      QCOMPARE(m_observer.commands[b], velmora::kLevelNotifyCommand);
    }
  }

  void onChunk_postsNothingAndKeepsPeak_whenStopping() {
    BlockCutter cutter(m_capture, kBlockBytes);
    Observe();
    m_capture.peak = 123;
    m_capture.stopping = 1;

    const QByteArray stream = Stream(3 * kBlockBytes);
    cutter.OnChunk(stream.constData(), static_cast<std::size_t>(stream.size()), 0);

    QVERIFY(m_observer.commands.empty());
    QCOMPARE(m_capture.peak.load(), 123);
  }

  // A hole keeps the blocks in step with time: its length counts, as silence.
  void onHole_countsAsSilence_andKeepsBlockBoundaries() {
    BlockCutter cutter(m_capture, kBlockBytes);
    Observe();
    const QByteArray loud(static_cast<qsizetype>(kBlockBytes), '\x40');  // samples of 0x4040

    cutter.OnChunk(loud.constData(), 100, 0);
    cutter.OnHole(kBlockBytes, 0);
    cutter.OnChunk(loud.constData(), kBlockBytes - 100, 0);
    cutter.OnHole(kBlockBytes, 0);

    QCOMPARE(m_observer.blocks.size(), std::size_t{3});
    QVERIFY(Measures(m_observer.blocks[0], (loud.left(100) + QByteArray(kBlockBytes - 100, '\0')).constData()));
    QVERIFY(Measures(m_observer.blocks[1], (QByteArray(100, '\0') + loud.left(kBlockBytes - 100)).constData()));
    QVERIFY(Measures(m_observer.blocks[2], QByteArray(kBlockBytes, '\0').constData()));
    QCOMPARE(m_observer.peaks, (std::vector<int>{0x4040, 0x4040, 0}));
  }

  // Each block's record carries when its first sample was recorded, worked out from the time
  // of the chunk that finished it: consecutive blocks lie exactly 100 ms apart, whatever the
  // chunking, and the records come in order with their peaks.
  void onChunk_recordsFirstSampleTime_consistentWithSampleCount_data() {
    QTest::addColumn<std::vector<std::size_t>>("chunkSizes");
    QTest::newRow("whole blocks") << std::vector<std::size_t>{kBlockBytes};
    QTest::newRow("20 ms chunks") << std::vector<std::size_t>{1920};
    QTest::newRow("uneven chunks across boundaries") << std::vector<std::size_t>{7001, 5, 12345, 3};
    QTest::newRow("one chunk of several blocks") << std::vector<std::size_t>{5 * kBlockBytes};
  }
  void onChunk_recordsFirstSampleTime_consistentWithSampleCount() {
    QFETCH(std::vector<std::size_t>, chunkSizes);
    CaptureState capture;
    BlockCutter cutter(capture, kBlockBytes);
    const std::int64_t startNs = 5'000'000'000;  // when the stream's first sample was recorded

    const std::size_t total = 4 * kBlockBytes + 77;
    const QByteArray stream = Stream(total);
    std::size_t fed = 0;
    for (std::size_t n = 0; fed < total; ++n) {
      const std::size_t size = std::min(chunkSizes[n % chunkSizes.size()], total - fed);
      fed += size;
      const auto endNs = startNs + static_cast<std::int64_t>(fed) * 1'000'000'000 / 96000;
      cutter.OnChunk(stream.constData() + fed - size, size, endNs);
    }

    velmora::BlockRecord records[8];
    std::uint64_t skipped = 0;
    QCOMPARE(capture.blocks.ReadNewer(0, records, 8, skipped), std::size_t{4});
    QCOMPARE(skipped, std::uint64_t{0});
    for (std::size_t b = 0; b < 4; ++b) {
      QCOMPARE(records[b].sequence, b + 1);
      const auto expectedNs = startNs + static_cast<std::int64_t>(b) * 100'000'000;
      QVERIFY2(std::abs(records[b].firstSampleNs - expectedNs) <= 1,
               qPrintable(QString("block %1 at %2 ns").arg(b).arg(records[b].firstSampleNs - expectedNs)));
      const char* bytes = stream.constData() + b * kBlockBytes;
      QCOMPARE(records[b].peak, velmora::BlockPeak(bytes, kBlockBytes));
      QCOMPARE(records[b].slicePeaks[19], velmora::BlockPeak(bytes + 19 * 480, 480));
    }
  }

  // Blocks of every step time: each holds its whole 5 ms slices (20, 10 or 5) and nothing in
  // the slices past them, its peak is the largest slice's, and consecutive blocks begin exactly
  // one block length apart, read in fifths of a block or in pieces that straddle blocks.
  void onChunk_cutsBlocksOfTheStepTime_data() {
    QTest::addColumn<std::size_t>("blockFrames");
    QTest::addColumn<std::size_t>("chunkBytes");
    QTest::addColumn<int>("slices");
    QTest::newRow("100 ms, 20 ms reads") << std::size_t{4800} << std::size_t{1920} << 20;
    QTest::newRow("50 ms, 10 ms reads") << std::size_t{2400} << std::size_t{960} << 10;
    QTest::newRow("25 ms, 5 ms reads") << std::size_t{1200} << std::size_t{480} << 5;
    QTest::newRow("25 ms, odd pieces") << std::size_t{1200} << std::size_t{1777} << 5;
  }
  void onChunk_cutsBlocksOfTheStepTime() {
    QFETCH(std::size_t, blockFrames);
    QFETCH(std::size_t, chunkBytes);
    QFETCH(int, slices);
    const std::size_t blockBytes = blockFrames * 2;
    CaptureState capture;
    BlockCutter cutter(capture, blockBytes);
    const std::int64_t startNs = 7'000'000'000;

    const std::size_t total = 6 * blockBytes + 33;
    const QByteArray stream = Stream(total);
    for (std::size_t fed = 0; fed < total;) {
      const std::size_t size = std::min(chunkBytes, total - fed);
      fed += size;
      cutter.OnChunk(stream.constData() + fed - size, size,
                     startNs + static_cast<std::int64_t>(fed) * 1'000'000'000 / 96000);
    }

    velmora::BlockRecord records[8];
    std::uint64_t skipped = 0;
    QCOMPARE(capture.blocks.ReadNewer(0, records, 8, skipped), std::size_t{6});
    const auto blockNs = static_cast<std::int64_t>(blockFrames) * 1'000'000'000 / 48000;
    for (std::size_t b = 0; b < 6; ++b) {
      const velmora::BlockRecord& record = records[b];
      const char* bytes = stream.constData() + b * blockBytes;
      QCOMPARE(record.sliceCount, slices);
      QCOMPARE(record.peak, velmora::BlockPeak(bytes, blockBytes));
      for (std::size_t s = 0; s < record.slicePeaks.size(); ++s) {
        const int expected = static_cast<int>(s) < slices ? velmora::BlockPeak(bytes + s * 480, 480) : 0;
        QCOMPARE(record.slicePeaks[s], expected);
      }
      const auto expectedNs = startNs + static_cast<std::int64_t>(b) * blockNs;
      QVERIFY2(std::abs(record.firstSampleNs - expectedNs) <= 1,
               qPrintable(QString("block %1 off by %2 ns").arg(b).arg(record.firstSampleNs - expectedNs)));
    }
  }

  // A recording that begins anew (the sound server came back) starts a new block: what was
  // gathered of the old one is not finished with audio from another time.
  void onRestart_dropsTheUnfinishedBlock() {
    BlockCutter cutter(m_capture, kBlockBytes);
    Observe();
    const QByteArray loud(static_cast<qsizetype>(kBlockBytes), '\x7f');
    const QByteArray stream = Stream(kBlockBytes);

    cutter.OnChunk(loud.constData(), kBlockBytes / 2 + 1, 0);
    cutter.OnRestart();
    cutter.OnChunk(stream.constData(), kBlockBytes - 3, 0);
    QVERIFY(m_observer.blocks.empty());
    cutter.OnChunk(stream.constData() + kBlockBytes - 3, 3, 0);

    QCOMPARE(m_observer.blocks.size(), std::size_t{1});
    QVERIFY(Measures(m_observer.blocks[0], stream.constData()));
  }

  // Every recorded sample reaches the sample ring once and in order, however the chunks split
  // samples, holes as silence, and a block's record points at its own audio there. A restart
  // keeps what was recorded but begins the next block after it.
  void onChunk_writesTheStreamToTheSampleRing_andEachBlockSaysWhere_data() {
    QTest::addColumn<std::vector<std::size_t>>("chunkSizes");  // repeated until the end
    QTest::addColumn<std::size_t>("holeAfter");  // bytes fed before a hole of 1001 bytes, 0: none
    QTest::addColumn<std::size_t>("restartAfter");  // bytes fed before a restart, 0: none

    QTest::newRow("20 ms fragments") << std::vector<std::size_t>{1920} << std::size_t{0} << std::size_t{0};
    QTest::newRow("one byte at a time") << std::vector<std::size_t>{1} << std::size_t{0} << std::size_t{0};
    QTest::newRow("odd pieces splitting samples")
        << std::vector<std::size_t>{7, 9593, 13, 1, 4097} << std::size_t{0} << std::size_t{0};
    QTest::newRow("a hole of odd length mid-sample")
        << std::vector<std::size_t>{333} << std::size_t{5001} << std::size_t{0};
    QTest::newRow("a restart mid-sample")
        << std::vector<std::size_t>{333} << std::size_t{0} << std::size_t{4001};
  }
  void onChunk_writesTheStreamToTheSampleRing_andEachBlockSaysWhere() {
    QFETCH(std::vector<std::size_t>, chunkSizes);
    QFETCH(std::size_t, holeAfter);
    QFETCH(std::size_t, restartAfter);
    CaptureState capture;
    capture.samples->Write(std::vector<std::int16_t>(77).data(), 77);  // an earlier open's audio
    const std::uint64_t start = capture.samples->End();
    BlockCutter cutter(capture, kBlockBytes);

    const std::size_t total = 4 * kBlockBytes + 1001;
    const QByteArray stream = Stream(total);
    QByteArray expected;  // the stream as the ring should hold it, bytes
    std::uint64_t firstBlockSample = start;
    std::size_t fed = 0;
    for (std::size_t n = 0; fed < total; ++n) {
      std::size_t size = std::min(chunkSizes[n % chunkSizes.size()], total - fed);
      for (const std::size_t mark : {holeAfter, restartAfter}) {
        if (mark != 0 && fed < mark && fed + size > mark) size = mark - fed;
      }
      cutter.OnChunk(stream.constData() + fed, size, 0);
      expected += stream.mid(static_cast<qsizetype>(fed), static_cast<qsizetype>(size));
      fed += size;
      if (fed == holeAfter) {
        cutter.OnHole(1001, 0);
        expected += QByteArray(1001, '\0');
      }
      if (fed == restartAfter) {
        cutter.OnRestart();
        expected.chop(1);  // half a sample is never written
        firstBlockSample = start + static_cast<std::uint64_t>(expected.size() / 2);
      }
    }
    expected.chop(expected.size() % 2);

    QCOMPARE(capture.samples->End(), start + static_cast<std::uint64_t>(expected.size() / 2));
    QCOMPARE(RingBytes(capture, start, static_cast<std::size_t>(expected.size() / 2)), expected);
    velmora::BlockRecord records[8];
    std::uint64_t skipped = 0;
    const std::size_t blocks = capture.blocks.ReadNewer(0, records, 8, skipped);
    QVERIFY(blocks >= 3);
    for (std::size_t b = 0; b < blocks; ++b) {
      QCOMPARE(records[b].firstSample, firstBlockSample + b * velmora::kBlockFrames);
      const QByteArray audio = RingBytes(capture, records[b].firstSample, velmora::kBlockFrames);
      QVERIFY2(Measures(records[b], audio.constData()), qPrintable(QString("block %1").arg(b)));
    }
  }

  // The audio thread writes chunks while another thread follows the blocks and reads each
  // one's audio from the ring by its position: the samples of a published block are always
  // there and right, or their loss is reported; never other audio.
  void sampleRing_holdsEachPublishedBlocksAudio_whileTheCaptureWrites() {
    CaptureState capture;
    const std::uint64_t start = capture.samples->End();
    constexpr std::size_t kBlocks = 400;  // 40 s of audio: the ring turns over several times
    const QByteArray stream = Stream(kBlocks * kBlockBytes);
    std::atomic<bool> done{false};
    std::thread audio([&] {
      BlockCutter cutter(capture, kBlockBytes);
      const std::size_t sizes[] = {1920, 7, 4093, 1};
      for (std::size_t fed = 0, n = 0; fed < static_cast<std::size_t>(stream.size()); ++n) {
        const std::size_t size = std::min(sizes[n % 4], static_cast<std::size_t>(stream.size()) - fed);
        cutter.OnChunk(stream.constData() + fed, size, 0);
        fed += size;
      }
      done = true;
    });

    std::uint64_t seen = 0;
    std::size_t checked = 0;
    std::size_t lost = 0;
    std::size_t wrong = 0;  // counted, not asserted, so the audio thread is always joined
    std::vector<std::int16_t> samples(velmora::kBlockFrames);
    while (seen < kBlocks) {
      velmora::BlockRecord record;
      std::uint64_t skipped = 0;
      if (capture.blocks.ReadNewer(seen, &record, 1, skipped) == 0) {
        if (done && capture.blocks.NewestSequence() == seen) break;
        std::this_thread::yield();
        continue;
      }
      seen = record.sequence;
      if (record.firstSample != start + (record.sequence - 1) * velmora::kBlockFrames) ++wrong;
      const auto read = capture.samples->Read(record.firstSample, samples.data(), samples.size());
      if (read.overrun) {
        ++lost;
        continue;
      }
      const char* bytes = stream.constData() + (record.sequence - 1) * kBlockBytes;
      if (read.copied != samples.size() || std::memcmp(samples.data(), bytes, kBlockBytes) != 0) ++wrong;
      ++checked;
    }
    audio.join();
    QCOMPARE(seen, std::uint64_t{kBlocks});
    QCOMPARE(wrong, std::size_t{0});
    QVERIFY2(checked > 0, qPrintable(QString("%1 blocks lost").arg(lost)));
  }
};

QTEST_APPLESS_MAIN(BlockCutterTest)
#include "tst_block_cutter.moc"
