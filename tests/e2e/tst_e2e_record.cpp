// SPDX-License-Identifier: GPL-3.0-or-later
// Recording hits end to end: the real program searches a channel that comes and goes in the
// simulated receiver with --record and --hits. Every kept hit of the hits file must be one
// complete file, decodable by sox, as long as its hold plus the pre-roll within one block,
// quiet in the pre-roll and loud from the channel's onset; behind a late receiver the file
// begins at the channel's own audio.
#include <QtTest>

#include <QDirIterator>
#include <algorithm>
#include <cstdlib>

#include "e2e_session.h"
#include "recording_test_support.h"

namespace {

constexpr int kHoldLevel = 1024;  // the default
constexpr double kBlockSeconds = 0.1;
constexpr double kPreRollSeconds = 0.3;  // the default
constexpr int kRate = 48000;

struct HitLine {
  QString began;  // "2026-12-18T20:15:03+01:00"
  int frequencyKHz = 0;
  double seconds = 0;
  QString recording;  // the hits file's recording column
};

QVector<HitLine> HitsOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  file.readLine();  // the header
  QVector<HitLine> hits;
  while (!file.atEnd()) {
    const QStringList cells = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(','));
    if (cells.size() < 4) return {};
    hits.push_back({cells[0], cells[1].toInt(), cells[3].toDouble(), cells.value(5)});
  }
  return hits;
}

// Every file under `dir`, relative to it.
QStringList FilesUnder(const QString& dir) {
  QStringList files;
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(dir).relativeFilePath(it.next());
  files.sort();
  return files;
}

// The recording a hit's line names: DAY/HHMMSS_<kHz>kHz.flac.
QString RecordingOf(const HitLine& hit) {
  const QString day = hit.began.left(10);
  const QString time = hit.began.mid(11, 8).remove(QLatin1Char(':'));
  return QStringLiteral("%1/%2_%3kHz.flac").arg(day, time).arg(hit.frequencyKHz);
}

int PeakOf(const std::vector<std::int16_t>& samples, double fromS, double toS) {
  const auto from = static_cast<std::size_t>(std::max(0.0, fromS) * kRate);
  const auto to = std::min(samples.size(), static_cast<std::size_t>(toS * kRate));
  int peak = 0;
  for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  return peak;
}

double FirstLoudSecond(const std::vector<std::int16_t>& samples) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(static_cast<int>(samples[i])) > kHoldLevel) return static_cast<double>(i) / kRate;
  }
  return -1;
}

// One channel among quiet ones, on for 3 s of every 5: the search holds on it for up to 3 s.
constexpr char kScenario[] = "noise 300\nchannel 433030 level 12000 on 0-3s every 5s\n";

// Runs a search with recording into `recordDir` until `holds` hits are in the hits file, then
// ends the program. Empty on failure (with the reason in `why`).
QVector<HitLine> RunSearch(E2eSession& session, const QString& recordDir, const QString& hitsPath,
                           const QStringList& simOptions, int holds, QString& why) {
  QStringList sim{QStringLiteral("--scenario"), session.WriteScenario(QString::fromLatin1(kScenario))};
  sim += simOptions;
  if (!session.Start(sim, {QStringLiteral("--record"), recordDir, QStringLiteral("--hits=") + hitsPath})) {
    why = session.Error();
    return {};
  }
  session.Click(QStringLiteral("IDC_SEARCH_UP"));
  const auto kept = [&] {
    const QVector<HitLine> hits = HitsOf(hitsPath);
    return std::count_if(hits.begin(), hits.end(), [](const HitLine& hit) { return hit.seconds >= 1.0; });
  };
  if (!QTest::qWaitFor([&] { return kept() >= holds; }, 90000)) {
    why = QStringLiteral("the channel should have held the search %1 times: %2").arg(holds).arg(session.Output());
    return {};
  }
  session.Key(QStringLiteral("IDC_FREQ_START"), QStringLiteral("Escape"));
  if (session.WaitForExit(10000) != 0) {
    why = QStringLiteral("the program did not end well: ") + session.Output();
    return {};
  }
  return HitsOf(hitsPath);
}

}  // namespace

class TestE2eRecord : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void record_keepsEachHitLongEnough_asOneFileOfItsHoldAndPreRoll() {
    QTemporaryDir folder;
    const QString recordDir = folder.filePath(QStringLiteral("s1 recordings"));  // no input choice
    QVERIFY(QDir().mkpath(recordDir));
    E2eSession session;
    session.WriteSettings(QStringLiteral("433000"), QStringLiteral("433000"), QStringLiteral("433060"),
                          QStringLiteral("10"));
    QString why;
    const QVector<HitLine> hits =
        RunSearch(session, recordDir, folder.filePath(QStringLiteral("hits.csv")), {}, 3, why);
    QVERIFY2(!hits.isEmpty(), qPrintable(why));

    QStringList expected;
    for (const HitLine& hit : hits) {
      if (hit.seconds >= 1.0) expected << RecordingOf(hit);
      // The hits file names each kept hit's file, and none for a hit too short to keep.
      QCOMPARE(hit.recording, hit.seconds >= 1.0 ? RecordingOf(hit) : QString());
    }
    expected.sort();
    QCOMPARE(FilesUnder(recordDir), expected);  // nothing else, no .part left

    for (const HitLine& hit : hits) {
      if (hit.seconds < 1.0) continue;
      bool ok = false;
      const std::vector<std::int16_t> samples =
          velmora::test::DecodeWithSox(recordDir + QLatin1Char('/') + RecordingOf(hit), ok);
      QVERIFY2(ok, qPrintable(RecordingOf(hit)));
      const double seconds = static_cast<double>(samples.size()) / kRate;
      qInfo("%s: hold %.1f s, file %.3f s", qPrintable(RecordingOf(hit)), hit.seconds, seconds);
      // From the pre-roll before the first loud 5 ms to the end of the hold's last block.
      QVERIFY2(std::abs(seconds - (hit.seconds + kPreRollSeconds)) <= kBlockSeconds,
               qPrintable(QStringLiteral("%1 lasts %2 s for a hold of %3 s").arg(RecordingOf(hit)).arg(seconds).arg(hit.seconds)));
      const double loudFrom = FirstLoudSecond(samples);
      QVERIFY2(std::abs(loudFrom - kPreRollSeconds) <= 0.01,
               qPrintable(QStringLiteral("%1 is loud from %2 s").arg(RecordingOf(hit)).arg(loudFrom)));
      QVERIFY(PeakOf(samples, kPreRollSeconds, seconds) > 8000);  // the channel's level
    }
  }

  // Behind a receiver 300 ms late, the audio before the channel's own is not the channel's:
  // each file begins with it, loud within one block, never with a block of what was heard
  // before, and says so.
  void record_behindALateReceiver_beginsWithTheChannelsOwnAudio() {
    QTemporaryDir folder;
    const QString recordDir = folder.filePath(QStringLiteral("recordings"));
    QVERIFY(QDir().mkpath(recordDir));
    E2eSession session;
    session.WriteSettings(QStringLiteral("433000"), QStringLiteral("433000"), QStringLiteral("433060"),
                          QStringLiteral("10"), QStringLiteral("[Options]\nReceiverDelayMs=330\n"));
    QString why;
    const QVector<HitLine> hits = RunSearch(session, recordDir, folder.filePath(QStringLiteral("hits.csv")),
                                            {QStringLiteral("--audio-delay"), QStringLiteral("300")}, 2, why);
    QVERIFY2(!hits.isEmpty(), qPrintable(why));
    int checked = 0;
    for (const HitLine& hit : hits) {
      if (hit.seconds < 1.0) continue;
      QVERIFY2(hit.frequencyKHz == 433030, qPrintable(QString::number(hit.frequencyKHz)));
      const QString path = recordDir + QLatin1Char('/') + RecordingOf(hit);
      const velmora::test::DecodedRecording decoded = velmora::test::DecodeWithSndfile(path);
      QVERIFY2(decoded.opened, qPrintable(path));
      const double loudFrom = FirstLoudSecond(decoded.samples);
      const double seconds = static_cast<double>(decoded.samples.size()) / kRate;
      qInfo("%s: hold %.1f s, file %.3f s, loud from %.3f s, comment \"%s\"", qPrintable(RecordingOf(hit)), hit.seconds,
            seconds, loudFrom, decoded.comment.c_str());
      QVERIFY2(loudFrom >= 0 && loudFrom < kBlockSeconds, qPrintable(QString::number(loudFrom)));
      QVERIFY(seconds <= hit.seconds + kPreRollSeconds + kBlockSeconds);
      QVERIFY2(QString::fromStdString(decoded.comment).contains(QLatin1String("pre-roll trimmed")), decoded.comment.c_str());
      ++checked;
    }
    QVERIFY(checked >= 2);
  }
};

QTEST_GUILESS_MAIN(TestE2eRecord)
#include "tst_e2e_record.moc"
