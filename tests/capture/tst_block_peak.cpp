// SPDX-License-Identifier: GPL-3.0-or-later
// The level of a block: largest absolute 16-bit sample, in 32 bits, over byteCount / 2 samples.
#include <QtTest>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/block_peak.h"

namespace {

QByteArray Samples(const std::vector<std::int16_t>& samples) {
  QByteArray bytes(static_cast<qsizetype>(samples.size() * 2), '\0');
  std::memcpy(bytes.data(), samples.data(), samples.size() * 2);
  return bytes;
}

// `count` zero samples with `value` placed at `position`.
QByteArray OneSampleIn(std::size_t count, std::size_t position, std::int16_t value) {
  std::vector<std::int16_t> samples(count, 0);
  samples[position] = value;
  return Samples(samples);
}

}  // namespace

class BlockPeakTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void blockPeak_isLargestAbsoluteSample_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected");

    QTest::newRow("no bytes") << QByteArray() << 0;
    QTest::newRow("silent block") << OneSampleIn(4800, 0, 0) << 0;
    QTest::newRow("full-scale negative") << OneSampleIn(4800, 1234, -32768) << 32768;
    QTest::newRow("full-scale positive") << OneSampleIn(4800, 4799, 32767) << 32767;
    QTest::newRow("minus one") << OneSampleIn(4800, 17, -1) << 1;
    QTest::newRow("negative beats smaller positive")
        << Samples({100, -20000, 19999, 0, -3}) << 20000;
    QTest::newRow("positive beats smaller negative") << Samples({-19999, 20000, 5}) << 20000;
    QTest::newRow("loudest in the first sample") << OneSampleIn(4800, 0, -9) << 9;
    QTest::newRow("loudest in the tail of an odd count") << OneSampleIn(4801, 4800, -512) << 512;
    QTest::newRow("single sample") << Samples({-32768}) << 32768;

    // An odd byte count reads byteCount / 2 samples; the stray byte is not a sample.
    QTest::newRow("odd count, stray byte ignored")
        << QByteArray::fromHex("0100" "ff") << 1;
    QTest::newRow("odd count, last whole sample counted")
        << QByteArray::fromHex("0000" "0080" "7f") << 32768;
    QTest::newRow("one byte") << QByteArray::fromHex("ff") << 0;

    std::vector<std::int16_t> mixed(4800);
    for (std::size_t i = 0; i < mixed.size(); ++i) {
      mixed[i] = static_cast<std::int16_t>(static_cast<int>(i % 2001) - 1000);  // -1000..1000
    }
    mixed[3333] = -4321;
    QTest::newRow("mixed block") << Samples(mixed) << 4321;
  }
  void blockPeak_isLargestAbsoluteSample() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    QCOMPARE(velmora::BlockPeak(bytes.constData(), static_cast<std::size_t>(bytes.size())),
             expected);
  }

  // Wherever the loudest sample sits, in whatever length of block, it is found.
  void blockPeak_findsLoudestSample_atAnyPosition() {
    for (std::size_t count = 1; count <= 80; ++count) {
      for (std::size_t position = 0; position < count; ++position) {
        for (const std::int16_t loudest : {std::int16_t{-32768}, std::int16_t{32767}, std::int16_t{-3}}) {
          std::vector<std::int16_t> samples(count, 0);
          for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(i % 2 ? 1 : -2);
          samples[position] = loudest;
          const int expected = std::abs(static_cast<int>(loudest));
          const int peak = velmora::BlockPeak(samples.data(), 2 * count);
          if (peak != expected) {
            QFAIL(qPrintable(QString("count %1, position %2: %3 instead of %4")
                                 .arg(count).arg(position).arg(peak).arg(expected)));
          }
        }
      }
    }
  }

  // The recorded bytes come from the sound system and need not be 2-byte aligned.
  void blockPeak_readsSamples_whenBytesAreUnaligned() {
    QByteArray buffer(1 + 9600, '\0');
    const std::int16_t loud = -30000;
    std::memcpy(buffer.data() + 1 + 2 * 2500, &loud, 2);
    QCOMPARE(velmora::BlockPeak(buffer.constData() + 1, 9600), 30000);
  }

  // Each 5 ms slice has its own peak, so a level change can be placed within its block.
  void blockSlicePeaks_placesLoudSample_inItsSlice_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("expected");  // the slices' peaks in order

    const QList<int> quiet(20, 0);
    auto with = [&quiet](int slice, int peak) {
      QList<int> peaks = quiet;
      peaks[slice] = peak;
      return peaks;
    };
    QTest::newRow("first sample of the block") << OneSampleIn(4800, 0, -32768) << with(0, 32768);
    QTest::newRow("last sample of the first slice") << OneSampleIn(4800, 239, 700) << with(0, 700);
    QTest::newRow("first sample of the second slice") << OneSampleIn(4800, 240, 700) << with(1, 700);
    QTest::newRow("middle of the block") << OneSampleIn(4800, 2400, -5000) << with(10, 5000);
    QTest::newRow("last sample of the block") << OneSampleIn(4800, 4799, 32767) << with(19, 32767);
    QTest::newRow("silent block") << OneSampleIn(4800, 0, 0) << quiet;
    // A short block: the last slice takes the samples that do not divide evenly.
    QTest::newRow("short block, remainder in the last slice")
        << OneSampleIn(45, 44, 9) << with(19, 9);
    QTest::newRow("fewer samples than slices") << OneSampleIn(3, 2, -4) << with(19, 4);
  }
  void blockSlicePeaks_placesLoudSample_inItsSlice() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, expected);
    std::int32_t slices[20];
    const int peak = velmora::BlockSlicePeaks(bytes.constData(), static_cast<std::size_t>(bytes.size()),
                                              slices, 20);
    QList<int> actual(slices, slices + 20);
    QCOMPARE(actual, expected);
    QCOMPARE(peak, velmora::BlockPeak(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }
};

QTEST_APPLESS_MAIN(BlockPeakTest)
#include "tst_block_peak.moc"
