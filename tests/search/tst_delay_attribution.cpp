// SPDX-License-Identifier: GPL-3.0-or-later
// Which frequency a loud block's sound came from behind a late receiver, as a plain table:
// tuning reports and blocks go in, one verdict per block comes out.
//
// Script words, in order:
//   t<f>@<ms>     a tuning of f whose write returned at <ms>
//   at<f>         the search is on f now;  hold / free: it holds there or not
//   skip<f>       f is skipped from now on
//   longest<f>    the longest hold left f;  reach<f>: an automatic step landed on f
//   forget        a command: nothing attributed counts any more
//   stopped / judging   the search does not judge blocks (stopped, measuring) / does again
//   q@<ms>        a quiet block whose first sample is at <ms> (0: unknown)
//   L@<ms>        a block loud throughout;  L@<ms>+<k>: loud from slice k on
//   gap           one block never reached the search (the next is not consecutive)
// Verdicts: judge, own (judge: the blamed frequency's own audio begins), quiet, ignore,
// back<f>.
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "search/delay_attribution.h"

using velmora::AttributionVerdict;
using velmora::DelayAttribution;
using velmora::SearchBlock;
using velmora::SearchStanding;

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int32_t kHoldLevel = 1024;
constexpr std::int32_t kLoud = 16000;
constexpr std::int32_t kNoise = 300;

QString VerdictText(const AttributionVerdict& verdict) {
  switch (verdict.kind) {
    case AttributionVerdict::Kind::Judge:
      return verdict.ownAudioBegins ? QStringLiteral("own") : QStringLiteral("judge");
    case AttributionVerdict::Kind::JudgeQuiet: return QStringLiteral("quiet");
    case AttributionVerdict::Kind::Ignore: return QStringLiteral("ignore");
    case AttributionVerdict::Kind::GoBack: return QStringLiteral("back%1").arg(verdict.frequencyKHz);
  }
  return QStringLiteral("?");
}

// A block starting at `startMs`, loud from slice `loudFrom` on (none when past the last).
SearchBlock Block(std::uint64_t sequence, std::int64_t startMs, int loudFrom) {
  SearchBlock block;
  block.sequence = sequence;
  block.firstSampleNs = startMs * kMs;
  for (int s = 0; s < velmora::kSearchBlockSlices; ++s) {
    const std::int32_t peak = s >= loudFrom ? kLoud : kNoise;
    block.slicePeaks[static_cast<std::size_t>(s)] = peak;
    block.peak = std::max(block.peak, peak);
  }
  return block;
}

QString Run(int delayMs, const QString& script) {
  DelayAttribution attribution;
  attribution.SetOptions(delayMs, kHoldLevel);
  SearchStanding standing;
  std::vector<std::int32_t> skipped;
  std::uint64_t sequence = 1;
  QStringList verdicts;
  const auto number = [](const QString& word, int from) { return word.mid(from).toInt(); };
  for (const QString& word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (word.startsWith(QLatin1Char('t'))) {
      attribution.OnTuningReport(word.mid(1).section(QLatin1Char('@'), 0, 0).toInt(),
                                 word.section(QLatin1Char('@'), 1).toLongLong() * kMs);
    } else if (word.startsWith(QLatin1String("at"))) {
      standing.currentKHz = number(word, 2);
    } else if (word == QLatin1String("hold") || word == QLatin1String("free")) {
      standing.holding = word == QLatin1String("hold");
    } else if (word.startsWith(QLatin1String("skip"))) {
      skipped.push_back(number(word, 4));
      std::sort(skipped.begin(), skipped.end());
    } else if (word.startsWith(QLatin1String("longest"))) {
      attribution.OnLeftByLongestHold(number(word, 7));
    } else if (word.startsWith(QLatin1String("reach"))) {
      attribution.OnStepReached(number(word, 5));
    } else if (word == QLatin1String("forget")) {
      attribution.Forget();
    } else if (word == QLatin1String("stopped") || word == QLatin1String("judging")) {
      standing.judging = word == QLatin1String("judging");
    } else if (word == QLatin1String("gap")) {
      ++sequence;
    } else if (word.startsWith(QLatin1String("q@")) || word.startsWith(QLatin1String("L@"))) {
      const QString at = word.mid(2);
      const int loudFrom = word.startsWith(QLatin1Char('q')) ? velmora::kSearchBlockSlices
                           : at.contains(QLatin1Char('+')) ? at.section(QLatin1Char('+'), 1).toInt()
                                                           : 0;
      standing.skippedSorted = skipped;
      verdicts << VerdictText(attribution.OnBlock(
                      Block(sequence++, at.section(QLatin1Char('+'), 0, 0).toLongLong(), loudFrom), standing));
    } else {
      return QStringLiteral("unknown script word ") + word;
    }
  }
  return verdicts.join(QLatin1Char(' '));
}

// Five steps up from 1000, one every 100 ms from 1000 ms on: with 300 ms of delay 1000 is heard
// from 1300 ms, 1001 from 1400 ms, and so on; the search is on 1004 by then.
const QString kSteps = QStringLiteral("t1000@1000 t1001@1100 t1002@1200 t1003@1300 t1004@1400 at1004 ");

}  // namespace

class DelayAttributionTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void verdict_followsTheTuningHeard_data() {
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("verdicts");

    QTest::newRow("no delay: every block as it comes") << 0 << kSteps + "L@1400 q@1500" << "judge judge";
    QTest::newRow("loud throughout: the frequency heard at its start") << 300 << kSteps + "L@1400" << "back1001";
    QTest::newRow("quiet blocks are never attributed") << 300 << kSteps + "q@1400 q@1500" << "judge judge";
    QTest::newRow("loud from the middle: the frequency heard by that slice's end")
        << 300 << kSteps + "L@1350+12" << "back1001";
    // 1002 is heard from 1500 ms: an onset up to 30 ms before it is put down to 1002.
    QTest::newRow("an onset 30 ms and more before the next tuning's audio is not its")
        << 300 << kSteps + "L@1450+3" << "back1001";
    QTest::newRow("an onset within 30 ms of the next tuning's audio is its")
        << 300 << kSteps + "L@1450+4" << "back1002";
    QTest::newRow("sound going on from a block that ended loud did not begin near the next tuning")
        << 300 << kSteps + "hold L@1380+19 free L@1480" << "judge back1001";
    QTest::newRow("after a block that ended quiet it is an onset")
        << 300 << kSteps + "q@1380 L@1480" << "judge back1002";
    QTest::newRow("after a gap the block before tells nothing: an onset")
        << 300 << kSteps + "hold L@1380+19 free gap L@1480" << "judge back1002";
    QTest::newRow("heard the current frequency: its own") << 300 << kSteps + "at1001 L@1400" << "judge";
    QTest::newRow("nothing reported heard yet: as it comes") << 300 << "t1000@1000 at1000 L@1100" << "judge";
    QTest::newRow("first-sample time unknown: as it comes") << 300 << kSteps + "L@0" << "judge";
    QTest::newRow("a hold running: as it comes") << 300 << kSteps + "hold L@1400" << "judge";
    QTest::newRow("a skipped frequency is not blamed: quiet") << 300 << kSteps + "skip1001 L@1400" << "quiet";
    QTest::newRow("left by the longest hold: quiet until the steps reach it again")
        << 300 << kSteps + "longest1001 L@1400 reach1001 L@1400" << "quiet back1001";
    QTest::newRow("while the search does not judge, blocks are only remembered")
        << 300 << kSteps + "stopped L@1400 judging L@1400" << "judge back1001";

    // Back on 1001 (asked while the block at 1400 ms was handled): its report says its write
    // returned at 1520 ms, so its own audio is heard from 1820 ms.
    const QString back = kSteps + "L@1400 at1001 hold ";
    QTest::newRow("after going back: blocks before its own audio are ignored, then judged")
        << 300 << back + "L@1500 t1001@1520 L@1600 L@1700 L@1820 L@1920" << "back1001 ignore ignore ignore own judge";
    QTest::newRow("after going back: a block straddling its own audio's start is ignored")
        << 300 << back + "t1001@1520 L@1810" << "back1001 ignore";
    QTest::newRow("another frequency's report does not end the wait")
        << 300 << back + "t1005@1520 L@1900" << "back1001 ignore";
    QTest::newRow("a command forgets the wait") << 300 << back + "forget free at1004 L@1400" << "back1001 back1001";
    // Found quiet on its own audio: a loud block put down to it again is the current
    // frequency's, until the steps reach it again.
    const QString foundQuiet = back + "t1001@1520 q@1820 free t1002@1900 at1002 ";
    QTest::newRow("found quiet on its own audio: its sound is then the current frequency's")
        << 300 << foundQuiet + "L@2000 reach1001 L@2100" << "back1001 own judge back1001";
  }

  void verdict_followsTheTuningHeard() {
    QFETCH(int, delayMs);
    QFETCH(QString, script);
    QFETCH(QString, verdicts);
    QCOMPARE(Run(delayMs, script), verdicts);
  }

  // Setting the delay to 0 drops a wait for a blamed frequency's own audio.
  void setOptions_withNoDelay_forgetsTheWait() {
    DelayAttribution attribution;
    attribution.SetOptions(300, kHoldLevel);
    for (std::int32_t f = 1000; f <= 1004; ++f) attribution.OnTuningReport(f, (1000 + (f - 1000) * 100) * kMs);
    SearchStanding standing;
    standing.currentKHz = 1004;
    QCOMPARE(attribution.OnBlock(Block(1, 1400, 0), standing).kind, AttributionVerdict::Kind::GoBack);
    QVERIFY(attribution.WaitingForOwnAudio());
    attribution.SetOptions(0, kHoldLevel);
    QVERIFY(!attribution.WaitingForOwnAudio());
    QVERIFY(!attribution.Active());
  }
};

QTEST_APPLESS_MAIN(DelayAttributionTest)
#include "tst_delay_attribution.moc"
