// SPDX-License-Identifier: GPL-3.0-or-later
// Hits recorded from the sample ring by position while the hold goes on: the file holds exactly
// the planned samples, a short hit leaves nothing, audio the ring lost before it was copied
// cuts the file and says so, an unwritable folder is said once, and all of it with the
// capture writing the ring on another thread.
#include <QtTest>

#include <QTemporaryDir>
#include <atomic>
#include <sstream>
#include <thread>

#include "recording/hit_recorder.h"
#include "recording/recording_test_support.h"

using velmora::HitAudioShape;
using velmora::HitRecorder;
using velmora::HitRecordingRequest;
using velmora::LocalTimestamp;
using velmora::RecordingOutcome;
using velmora::RecordingSettings;
using velmora::SampleRange;
using velmora::SampleRing;
using velmora::test::DecodeWithSndfile;
using velmora::test::FolderEntries;
using velmora::test::RecordingSettingsIn;
using velmora::test::RecordUpTo;
using velmora::test::SampleAt;

Q_DECLARE_METATYPE(RecordingOutcome::Kind)

namespace {

constexpr std::uint64_t kBlock = 4800;
constexpr std::uint64_t kMs = 48;
// 2026-12-18 20:15:03 at UTC+1
const HitRecordingRequest kRequest{LocalTimestamp{1'797'621'303'000LL, 3600}, 146520, "Tower 1"};

// Whether `samples` are exactly the positions of `parts` one after the other.
bool HoldsExactly(const std::vector<std::int16_t>& samples, std::initializer_list<SampleRange> parts) {
  std::size_t i = 0;
  for (const SampleRange& part : parts) {
    for (std::uint64_t p = part.begin; p < part.end; ++p, ++i) {
      if (i >= samples.size() || samples[i] != SampleAt(p)) return false;
    }
  }
  return i == samples.size();
}

QString KeptPath(const QString& dir, const RecordingOutcome& outcome) {
  return dir + "/" + QString::fromStdString(outcome.relativePath);
}

}  // namespace

class HitRecorderTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A hold from block 100 with its first loud slice 5 slices in, `blocks` long, told to the
  // recorder as the search goes: began, one update per block, ended.
  void finish_keepsPreRollToHoldEnd_orNothingWhenShort_data() {
    QTest::addColumn<int>("blocks");
    QTest::addColumn<RecordingOutcome::Kind>("kind");
    QTest::newRow("2 s") << 20 << RecordingOutcome::Kind::Kept;
    QTest::newRow("exactly the minimum") << 10 << RecordingOutcome::Kind::Kept;
    QTest::newRow("a block short of it") << 9 << RecordingOutcome::Kind::TooShort;
    QTest::newRow("one block") << 1 << RecordingOutcome::Kind::TooShort;
  }
  void finish_keepsPreRollToHoldEnd_orNothingWhenShort() {
    QFETCH(int, blocks);
    QFETCH(RecordingOutcome::Kind, kind);
    QTemporaryDir dir;
    SampleRing ring(velmora::SampleRingFramesFor(2000, 2000, 2000));
    std::ostringstream messages;
    HitRecorder recorder(ring, RecordingSettingsIn(dir.path()), messages);

    HitAudioShape shape;
    shape.holdBegin = 100 * kBlock;
    shape.firstLoud = shape.holdBegin + 5 * 240;
    shape.end = shape.holdBegin + kBlock;
    RecordUpTo(ring, shape.end);
    recorder.Begin(kRequest, shape);
    for (int block = 1; block < blocks; ++block) {
      shape.end += kBlock;
      RecordUpTo(ring, shape.end);
      recorder.Update(shape);
    }
    RecordUpTo(ring, shape.end + kBlock);  // the block that ended the hold
    const RecordingOutcome outcome = recorder.Finish(shape);
    QCOMPARE(outcome.kind, kind);
    QVERIFY(!outcome.cut);
    QCOMPARE(messages.str(), std::string());
    if (kind != RecordingOutcome::Kind::Kept) {
      QCOMPARE(FolderEntries(dir.path() + "/2026-12-18"), QStringList{});
      return;
    }
    QCOMPARE(QString::fromStdString(outcome.relativePath), "2026-12-18/201503_146520kHz_Tower_1.flac");
    QCOMPARE(FolderEntries(dir.path() + "/2026-12-18"), QStringList{"201503_146520kHz_Tower_1.flac"});
    const auto decoded = DecodeWithSndfile(KeptPath(dir.path(), outcome));
    QVERIFY(HoldsExactly(decoded.samples, {{shape.firstLoud - 300 * kMs, shape.end}}));
    QCOMPARE(decoded.title, std::string("146520 kHz Tower 1"));
    QCOMPARE(decoded.date, std::string("2026-12-18T20:15:03+01:00"));
    QCOMPARE(decoded.comment, std::string());
  }

  // With a receiver delay: the pre-roll stops at the channel's own audio, and the audio heard
  // while going back is not in the file, both said in its notes; the going-back range is
  // learnt after the hold began, as the return's tuning report comes later.
  void finish_withReceiverDelay_keepsOnlyTheChannelsAudio() {
    QTemporaryDir dir;
    SampleRing ring(velmora::SampleRingFramesFor(2000, 2000, 2000));
    std::ostringstream messages;
    HitRecorder recorder(ring, RecordingSettingsIn(dir.path()), messages);

    HitAudioShape shape;
    shape.holdBegin = 100 * kBlock;
    shape.firstLoud = shape.holdBegin + 8 * 240;
    shape.ownAudioFrom = shape.firstLoud - 100 * kMs;
    shape.end = shape.holdBegin + kBlock;
    RecordUpTo(ring, shape.end);
    recorder.Begin(kRequest, shape);
    const SampleRange back{shape.firstLoud + 60 * kMs, shape.holdBegin + 4 * kBlock + 1000};
    shape.goingBack = back;
    for (int block = 1; block < 15; ++block) {
      shape.end += kBlock;
      RecordUpTo(ring, shape.end);
      recorder.Update(shape);
    }
    const RecordingOutcome outcome = recorder.Finish(shape);
    QCOMPARE(outcome.kind, RecordingOutcome::Kind::Kept);
    const auto decoded = DecodeWithSndfile(KeptPath(dir.path(), outcome));
    QVERIFY(HoldsExactly(decoded.samples, {{*shape.ownAudioFrom, back.begin}, {back.end, shape.end}}));
    QCOMPARE(decoded.comment,
             std::string("pre-roll trimmed to the channel's own audio, audio heard while going back left out"));
  }

  // The writer falls behind by more than the ring holds: after some audio is written the file
  // ends where the loss began; before any, it begins with what the ring still has. Either way
  // the file and the outcome say it was cut.
  void finish_afterTheRingLostAudio_marksTheFileCut_data() {
    QTest::addColumn<bool>("lateAtBegin");
    QTest::newRow("lost while the hold went on") << false;
    QTest::newRow("lost before the file began") << true;
  }
  void finish_afterTheRingLostAudio_marksTheFileCut() {
    QFETCH(bool, lateAtBegin);
    QTemporaryDir dir;
    constexpr std::size_t kCapacity = 20 * kBlock;  // 2 s
    SampleRing ring(kCapacity);
    std::ostringstream messages;
    RecordingSettings settings = RecordingSettingsIn(dir.path());
    settings.format = velmora::RecordingFormat::Wav;
    HitRecorder recorder(ring, settings, messages);

    HitAudioShape shape;
    shape.holdBegin = 100 * kBlock;
    shape.firstLoud = shape.holdBegin;
    shape.end = shape.holdBegin + kBlock;
    const std::uint64_t begin = shape.firstLoud - 300 * kMs;
    if (lateAtBegin) {
      // The writer thread comes to the hit only once 3 s more were recorded.
      shape.end = shape.holdBegin + 30 * kBlock;
      RecordUpTo(ring, shape.end);
      recorder.Begin(kRequest, shape);
    } else {
      RecordUpTo(ring, shape.end);
      recorder.Begin(kRequest, shape);
      shape.end += 30 * kBlock;
      RecordUpTo(ring, shape.end);  // 3 s recorded before the writer looks again
    }
    recorder.Update(shape);
    shape.end += 5 * kBlock;
    RecordUpTo(ring, shape.end);
    const RecordingOutcome outcome = recorder.Finish(shape);
    QCOMPARE(outcome.kind, RecordingOutcome::Kind::Kept);
    QVERIFY(outcome.cut);
    const auto decoded = DecodeWithSndfile(KeptPath(dir.path(), outcome));
    QCOMPARE(decoded.comment, std::string("cut: the recording fell behind"));
    if (lateAtBegin) {
      // Starts within a block after the oldest sample the ring held, then goes on to the end.
      QVERIFY(!decoded.samples.empty());
      const std::uint64_t start = shape.end - decoded.samples.size();
      QVERIFY(start > begin);
      QVERIFY(HoldsExactly(decoded.samples, {{start, shape.end}}));
    } else {
      // What was written before the loss, and nothing after it.
      QVERIFY(HoldsExactly(decoded.samples, {{begin, shape.holdBegin + kBlock}}));
    }
  }

  // A folder that cannot be written is said once while it stays so, the search's hits are
  // lost meanwhile, and once it can be written again the next hit is kept.
  void hits_whileTheFolderIsNotWritable_areSaidOnce() {
    QTemporaryDir scratch;
    const QString dir = scratch.path() + "/recordings";
    SampleRing ring(velmora::SampleRingFramesFor(0, 300, 2000));
    std::ostringstream messages;
    HitRecorder recorder(ring, RecordingSettingsIn(dir), messages);
    std::vector<bool> changes;
    recorder.SetWritableChanged([&changes](bool writable) { changes.push_back(writable); });

    const auto recordHit = [&](std::uint64_t fromBlock) {
      HitAudioShape shape;
      shape.holdBegin = fromBlock * kBlock;
      shape.firstLoud = shape.holdBegin;
      shape.end = shape.holdBegin + 12 * kBlock;
      RecordUpTo(ring, shape.end);
      recorder.Begin(kRequest, shape);
      return recorder.Finish(shape);
    };
    QCOMPARE(recordHit(10).kind, RecordingOutcome::Kind::NotWritable);
    QCOMPARE(recordHit(30).kind, RecordingOutcome::Kind::NotWritable);
    QCOMPARE(messages.str(), "velmora: recordings not writable: " + dir.toStdString() +
                                 " (No such file or directory)\n");
    QVERIFY(!recorder.Writable());

    QVERIFY(QDir().mkpath(dir));
    const RecordingOutcome kept = recordHit(50);
    QCOMPARE(kept.kind, RecordingOutcome::Kind::Kept);
    QVERIFY(recorder.Writable());
    QVERIFY(QDir(dir).removeRecursively());
    QCOMPARE(recordHit(70).kind, RecordingOutcome::Kind::NotWritable);
    QCOMPARE(changes, (std::vector<bool>{false, true, false}));
    QCOMPARE(QString::fromStdString(messages.str()).count("recordings not writable"), 2);
  }

  // The capture's thread writes the ring block by block, a little ahead of the recorder,
  // while the recorder copies three hits one after the other: each file holds exactly its
  // samples, none is cut.
  void recording_whileTheCaptureWritesTheRing() {
    QTemporaryDir dir;
    SampleRing ring(velmora::SampleRingFramesFor(2000, 2000, 2000));
    std::ostringstream messages;
    HitRecorder recorder(ring, RecordingSettingsIn(dir.path()), messages);
    std::atomic<std::uint64_t> allowed{30 * kBlock};
    std::atomic<bool> stop{false};
    std::thread capture([&] {
      std::vector<std::int16_t> block(kBlock);
      while (!stop.load()) {
        const std::uint64_t at = ring.End();
        if (at + kBlock > allowed.load()) {
          std::this_thread::yield();
          continue;
        }
        for (std::size_t i = 0; i < kBlock; ++i) block[i] = SampleAt(at + i);
        ring.Write(block.data(), kBlock);
      }
    });
    const auto waitFor = [&ring](std::uint64_t end) {
      while (ring.End() < end) std::this_thread::yield();
    };

    std::vector<std::pair<QString, SampleRange>> kept;
    std::uint64_t holdBegin = 20 * kBlock;
    for (int hit = 0; hit < 3; ++hit) {
      HitAudioShape shape;
      shape.holdBegin = holdBegin;
      shape.firstLoud = holdBegin + 3 * 240;
      shape.end = holdBegin + kBlock;
      waitFor(shape.end);
      HitRecordingRequest request = kRequest;
      request.frequencyKHz += hit;
      recorder.Begin(request, shape);
      for (int block = 1; block < 25; ++block) {
        shape.end += kBlock;
        allowed.store(shape.end + 10 * kBlock);  // the capture stays up to 1 s ahead
        waitFor(shape.end);
        recorder.Update(shape);
      }
      const RecordingOutcome outcome = recorder.Finish(shape);
      QCOMPARE(outcome.kind, RecordingOutcome::Kind::Kept);
      QVERIFY(!outcome.cut);
      kept.emplace_back(KeptPath(dir.path(), outcome), SampleRange{shape.firstLoud - 300 * kMs, shape.end});
      holdBegin = shape.end + 5 * kBlock;
      allowed.store(holdBegin + 10 * kBlock);
    }
    stop.store(true);
    capture.join();
    for (const auto& [path, range] : kept) QVERIFY2(HoldsExactly(DecodeWithSndfile(path).samples, {range}), qPrintable(path));
  }
};

QTEST_GUILESS_MAIN(HitRecorderTest)
#include "tst_hit_recorder.moc"
