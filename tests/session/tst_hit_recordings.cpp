// SPDX-License-Identifier: GPL-3.0-or-later
// The hits' recordings as the session drives them: the window's thread only queues, the file
// writer's thread writes, and what came of each hit and of the folder comes back to the
// window's thread.
#include <QtTest>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <sstream>
#include <vector>

#include "recording_test_support.h"
#include "session/hit_recordings.h"

using velmora::FileWriter;
using velmora::HitAudioShape;
using velmora::HitRecordingRequest;
using velmora::HitRecordings;
using velmora::LocalTimestamp;
using velmora::RecordingOutcome;
using velmora::RecordingSettings;
using velmora::SampleRing;
using velmora::test::RecordingSettingsIn;
using velmora::test::RecordUpTo;

namespace {

constexpr std::uint64_t kBlock = 4800;
const HitRecordingRequest kRequest{LocalTimestamp{1'797'621'303'000LL, 3600}, 146520, "Tower 1"};

HitAudioShape ShapeOf(std::uint64_t fromBlock, std::uint64_t blocks) {
  HitAudioShape shape;
  shape.holdBegin = fromBlock * kBlock;
  shape.firstLoud = shape.holdBegin;
  shape.end = shape.holdBegin + blocks * kBlock;
  return shape;
}

}  // namespace

class HitRecordingsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A hold recorded as it grows: the file appears once it ended, its outcome is heard on the
  // window's thread, and a hold too short leaves no file.
  void holds_becomeFiles_toldOnTheWindowsThread() {
    QTemporaryDir dir;
    auto ring = std::make_shared<SampleRing>(velmora::SampleRingFramesFor(2000, 2000, 2000));
    std::ostringstream messages;
    FileWriter writer;
    HitRecordings recordings(writer, ring, messages);
    QVERIFY(!recordings.Active());
    recordings.Configure(RecordingSettingsIn(dir.path()));
    QVERIFY(recordings.Active());

    std::vector<RecordingOutcome> outcomes;
    const auto done = [&outcomes](const RecordingOutcome& outcome) {
      QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
      outcomes.push_back(outcome);
    };
    RecordUpTo(*ring, 12 * kBlock);
    recordings.Begin(kRequest, ShapeOf(10, 1));
    for (std::uint64_t b = 2; b <= 15; ++b) {
      RecordUpTo(*ring, (10 + b) * kBlock);
      recordings.Update(ShapeOf(10, b));
    }
    recordings.Finish(ShapeOf(10, 15), done);
    RecordUpTo(*ring, 40 * kBlock);
    recordings.Begin(kRequest, ShapeOf(30, 1));
    recordings.Finish(ShapeOf(30, 5), done);  // 500 ms: too short
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), std::size_t{2}, 10000);

    QCOMPARE(outcomes[0].kind, RecordingOutcome::Kind::Kept);
    QCOMPARE(outcomes[1].kind, RecordingOutcome::Kind::TooShort);
    const auto decoded = velmora::test::DecodeWithSndfile(dir.path() + "/" + QString::fromStdString(outcomes[0].relativePath));
    QVERIFY(decoded.opened);
    QCOMPARE(decoded.samples.size(), std::size_t{(15 * kBlock) + 300 * 48});
    QCOMPARE(velmora::test::FolderEntries(dir.path() + "/2026-12-18").size(), 1);
    QVERIFY(recordings.Writable());
    QVERIFY(messages.str().empty());
  }

  // A folder that cannot be written is told to the window's thread once; another folder
  // starts out writable again, and the hit being recorded when it changed is finished first.
  void folderNotWritable_isToldOnce_andAnotherFolderStartsAfresh() {
    QTemporaryDir dir;
    auto ring = std::make_shared<SampleRing>(velmora::SampleRingFramesFor(2000, 2000, 2000));
    std::ostringstream messages;
    FileWriter writer;
    HitRecordings recordings(writer, ring, messages);
    std::vector<bool> changes;
    recordings.SetWritableChanged([&changes](bool writable) { changes.push_back(writable); });
    recordings.Configure(RecordingSettingsIn(dir.path() + "/missing"));
    std::vector<RecordingOutcome> outcomes;
    const auto done = [&outcomes](const RecordingOutcome& outcome) { outcomes.push_back(outcome); };

    RecordUpTo(*ring, 30 * kBlock);
    recordings.Begin(kRequest, ShapeOf(5, 12));
    recordings.Finish(ShapeOf(5, 12), done);
    recordings.Begin(kRequest, ShapeOf(17, 12));
    recordings.Finish(ShapeOf(17, 12), done);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), std::size_t{2}, 10000);
    QCOMPARE(outcomes[0].kind, RecordingOutcome::Kind::NotWritable);
    QTRY_COMPARE_WITH_TIMEOUT(changes, std::vector<bool>{false}, 10000);
    QVERIFY(!recordings.Writable());
    QCOMPARE(QString::fromStdString(messages.str()).count("recordings not writable"), 1);

    recordings.Configure(RecordingSettingsIn(dir.path()));
    QCOMPARE(changes, (std::vector<bool>{false, true}));
    RecordUpTo(*ring, 60 * kBlock);
    recordings.Begin(kRequest, ShapeOf(40, 12));
    recordings.Configure(RecordingSettings{});  // off while a hit is being recorded
    QVERIFY(!recordings.Active());
    QTRY_COMPARE_WITH_TIMEOUT(velmora::test::FolderEntries(dir.path() + "/2026-12-18"),
                              QStringList{QStringLiteral("201503_146520kHz_Tower_1.flac")}, 10000);
  }
};

QTEST_GUILESS_MAIN(HitRecordingsTest)
#include "tst_hit_recordings.moc"
