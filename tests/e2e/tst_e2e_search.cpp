// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, end to end: velmora in a real window (Xvfb) with the simulated receiver's
// fake dongles and audio, driven by clicks and keys on its controls. What the dongle received
// is read from the simulated receiver's report log.
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <signal.h>

#include "e2e_session.h"

namespace {

constexpr int kStart = 433000;
constexpr int kChannel = 433010;
constexpr int kEnd = 433020;

// A hold is a pause in the tuning: the search sends a report every block (100 ms) unless the
// level holds it.
constexpr double kHoldGapSeconds = 0.25;

QString S(int value) { return QString::number(value); }

int RunsFromEnvironment(int fallback) {
  bool ok = false;
  const int runs = qEnvironmentVariableIntValue("VELMORA_HOLD_RUNS", &ok);
  return ok && runs > 0 ? runs : fallback;
}

// Starts a session with the range kStart..kEnd, step 1, already stored as a previous run left it.
bool StartWithRange(E2eSession& session, const QStringList& simOptions, int current = kStart,
                    int start = kStart, int end = kEnd) {
  session.WriteSettings(S(start), S(current), S(end), S(1));
  return session.Start(simOptions);
}

// Tunes down by hand until the level bar has shown a quiet block three times in a row (a search
// stopped just past the channel lands on it with the first step); false after five tries.
bool MoveOffTheChannel(E2eSession& session) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (!session.Click(QStringLiteral("IDC_TUNE_DOWN"))) return false;
    int quiet = 0;
    for (int poll = 0; poll < 40 && quiet < 3; ++poll) {
      quiet = session.Text(QStringLiteral("IDC_LEVEL")).toInt() <= 1024 ? quiet + 1 : 0;
      QTest::qWait(50);
    }
    if (quiet >= 3) return true;
  }
  return false;
}

struct Gap {
  double from;  // the report before the pause
  double to;    // the report after it
  int heldKHz;
  int nextKHz;
};

QVector<Gap> HoldGaps(const QVector<LoggedReport>& reports) {
  QVector<Gap> gaps;
  for (qsizetype i = 1; i < reports.size(); ++i) {
    if (reports[i].seconds - reports[i - 1].seconds > kHoldGapSeconds)
      gaps.push_back({reports[i - 1].seconds, reports[i].seconds, reports[i - 1].frequencyKHz,
                      reports[i].frequencyKHz});
  }
  return gaps;
}

}  // namespace

class TestE2eSearch : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void search_holdsOnTheChannel_inEveryRun_data();
  void search_holdsOnTheChannel_inEveryRun();
  void search_movesOnByItself_whenTheChannelGoesQuiet_data();
  void search_movesOnByItself_whenTheChannelGoesQuiet();
  void search_cyclesTheRingOneStepPerBlock_onAQuietRange_data();
  void search_cyclesTheRingOneStepPerBlock_onAQuietRange();
  void search_stepsOncePerBlock_forAsLongAsItRuns();
  void searchUp_tunesTheCurrentField_whenStartedFromRest();
  void tuneButtons_moveOneStep_andStopHoldsTheFrequency();
  void search_tunesOnlyTheFirstDongle_withTwoDonglesAndADecoy();
  void search_goesOnStepping_whileTheDongleIsUnplugged();
  void escape_closesAtOnceAndSavesTheLastTunedFrequency_data();
  void escape_closesAtOnceAndSavesTheLastTunedFrequency();
};

void TestE2eSearch::search_holdsOnTheChannel_inEveryRun_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("firstCurrent");
  QTest::addColumn<int>("stepPastKHz");
  QTest::newRow("up") << QStringLiteral("IDC_SEARCH_UP") << kStart << kChannel + 1;
  QTest::newRow("down") << QStringLiteral("IDC_SEARCH_DOWN") << kEnd << kChannel - 1;
}

// Each run starts the search from rest a few steps away from the one loud channel (the phase
// of the tuning against the audio blocks differs from run to run) and waits for it to settle.
void TestE2eSearch::search_holdsOnTheChannel_inEveryRun() {
  QFETCH(QString, button);
  QFETCH(int, firstCurrent);
  QFETCH(int, stepPastKHz);
  E2eSession session;
  const QString scenario =
      session.WriteScenario(QStringLiteral("noise 300\nchannel %1 level 16000\n").arg(kChannel));
  QVERIFY2(StartWithRange(session, {QStringLiteral("--scenario"), scenario}), qPrintable(session.Error()));

  const int runs = RunsFromEnvironment(10);
  const int direction = firstCurrent == kStart ? 1 : -1;
  int onChannel = 0, stepPast = 0, neverSettled = 0, elsewhere = 0;
  QStringList misses;
  for (int run = 0; run < runs; ++run) {
    QVERIFY(session.Click(QStringLiteral("IDC_STOP")));
    // Off the channel and quiet again, so a late receiver's audio of the last hold cannot start
    // the next run.
    QVERIFY(MoveOffTheChannel(session));
    const int current = firstCurrent + direction * (run % 6);
    QVERIFY(session.SetText(QStringLiteral("IDC_FREQ_CURRENT"), S(current)));
    QVERIFY(session.Click(button));
    const int held = session.WaitForHold(600, 5000);
    if (held == kChannel) ++onChannel;
    else if (held == stepPastKHz) ++stepPast;
    else if (held < 0) ++neverSettled;
    else ++elsewhere;
    if (held != kChannel) misses << QStringLiteral("run %1 from %2: held %3").arg(run).arg(current).arg(held);
    else QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_DISPLAY")), S(kChannel));
  }
  qInfo("hold runs (%s): %d, on the channel %d, one step past %d, never settled %d, elsewhere %d",
        qPrintable(button), runs, onChannel, stepPast, neverSettled, elsewhere);
  QVERIFY2(misses.isEmpty(), qPrintable(misses.join(QStringLiteral("; "))));
}

void TestE2eSearch::search_movesOnByItself_whenTheChannelGoesQuiet_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("current");
  QTest::addColumn<int>("nextKHz");
  QTest::newRow("up") << QStringLiteral("IDC_SEARCH_UP") << kStart << kChannel + 1;
  QTest::newRow("down") << QStringLiteral("IDC_SEARCH_DOWN") << kEnd << kChannel - 1;
}

// The channel is on for 4 s of every 8 s. Every pause of the search must be on the channel and
// end with the next step in the search's direction shortly after the channel went quiet.
void TestE2eSearch::search_movesOnByItself_whenTheChannelGoesQuiet() {
  QFETCH(QString, button);
  QFETCH(int, current);
  QFETCH(int, nextKHz);
  constexpr double kPeriod = 8.0, kOnFor = 4.0;
  E2eSession session;
  const QString scenario = session.WriteScenario(
      QStringLiteral("noise 300\nchannel %1 level 12000 on 0-4s every 8s\n").arg(kChannel));
  QVERIFY2(StartWithRange(session, {QStringLiteral("--scenario"), scenario}, current),
           qPrintable(session.Error()));
  QVERIFY(session.Click(button));
  // Two holds of the channel that ended, and the search stepping on for a second after the
  // second one (about two cycles of the channel; the bound only catches a search that stopped).
  QVector<LoggedReport> reports;
  QVector<Gap> gaps;
  QVERIFY2(QTest::qWaitFor([&] {
             reports = session.Reports();
             gaps = HoldGaps(reports);
             return gaps.size() >= 2 && reports.back().seconds - gaps.back().to > 1.0;
           }, 40000),
           qPrintable(QStringLiteral("%1 pauses in %2 reports").arg(gaps.size()).arg(reports.size())));

  for (const Gap& gap : gaps) {
    const QString where = QStringLiteral("pause %1 s .. %2 s").arg(gap.from).arg(gap.to);
    QVERIFY2(gap.heldKHz == kChannel, qPrintable(where + QStringLiteral(" held on ") + S(gap.heldKHz)));
    QVERIFY2(gap.nextKHz == nextKHz, qPrintable(where + QStringLiteral(" went on to ") + S(gap.nextKHz)));
    // The channel went quiet at the end of its on-time; the search moves on only after that.
    // How soon after is a figure for bench/search_pace.sh.
    const double offEdge = std::floor(gap.to / kPeriod) * kPeriod + kOnFor;
    QVERIFY2(gap.to >= offEdge, qPrintable(where + QStringLiteral(": moved on while the channel was on")));
    qInfo("moved on after the channel went quiet: %.3f s", gap.to - offEdge);
  }
}

void TestE2eSearch::search_cyclesTheRingOneStepPerBlock_onAQuietRange_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("current");
  QTest::addColumn<QVector<int>>("ring");  // one lap, from the first tuning on
  constexpr int s = kStart;
  QTest::newRow("up: S, S+1 .. End-1, S, never End")
      << QStringLiteral("IDC_SEARCH_UP") << s << QVector<int>{s, s + 1, s + 2, s + 3};
  QTest::newRow("down: End, End-1 .. S+1, End, never S")
      << QStringLiteral("IDC_SEARCH_DOWN") << s + 4 << QVector<int>{s + 4, s + 3, s + 2, s + 1};
}

void TestE2eSearch::search_cyclesTheRingOneStepPerBlock_onAQuietRange() {
  QFETCH(QString, button);
  QFETCH(int, current);
  QFETCH(QVector<int>, ring);
  E2eSession session;
  QVERIFY2(StartWithRange(session, {QStringLiteral("--scenario"), QStringLiteral("quiet")}, current,
                          kStart, kStart + 4),
           qPrintable(session.Error()));
  QVERIFY(session.Click(button));
  QVERIFY(session.WaitForTunings(31, 10000));
  const QVector<LoggedReport> reports = session.Reports();
  const QVector<int> tuned = TunedFrequencies(reports);
  for (qsizetype i = 0; i < tuned.size(); ++i) {
    QVERIFY2(tuned[i] == ring[i % ring.size()],
             qPrintable(QStringLiteral("tuning %1 was %2, not %3").arg(i).arg(tuned[i]).arg(ring[i % ring.size()])));
  }
  // One report per 100 ms block: about ten a second. The longest pause between two steps is a
  // figure for bench/search_pace.sh.
  const double span = reports[30].seconds - reports[0].seconds;
  QVERIFY2(std::abs(span / 30.0 - 0.100) < 0.010, qPrintable(QStringLiteral("%1 s per step").arg(span / 30.0)));
  double longest = 0;
  for (qsizetype i = 1; i <= 30; ++i) longest = std::max(longest, reports[i].seconds - reports[i - 1].seconds);
  qInfo("longest pause between two steps: %.3f s", longest);
}

// A quiet range for VELMORA_STEP_SECONDS seconds (default 3; bench/step_rate.sh runs it
// longer at each step time): every tuning is the next one of the ring, none left out or
// repeated. The step rate from the receiver's log is reported, not judged.
void TestE2eSearch::search_stepsOncePerBlock_forAsLongAsItRuns() {
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue("VELMORA_STEP_SECONDS", &ok);
  E2eSession session;
  QVERIFY2(StartWithRange(session, {QStringLiteral("--scenario"), QStringLiteral("quiet")}, kStart, kStart,
                          kStart + 7),
           qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QVERIFY(session.WaitForTunings(2, 10000));
  QTest::qWait((ok && seconds > 0 ? seconds : 3) * 1000);
  QVERIFY(session.Click(QStringLiteral("IDC_STOP")));
  const QVector<LoggedReport> reports = session.Reports();
  const QVector<int> tuned = TunedFrequencies(reports);
  QVERIFY(tuned.size() >= 10);
  for (qsizetype i = 1; i < tuned.size(); ++i) {
    const int expected = tuned[i - 1] + 1 == kStart + 7 ? kStart : tuned[i - 1] + 1;
    QVERIFY2(tuned[i] == expected, qPrintable(QStringLiteral("tuning %1 was %2 after %3").arg(i).arg(tuned[i]).arg(tuned[i - 1])));
  }
  // The first step follows the start by however long the first block takes; rate from the second on.
  const double span = reports.back().seconds - reports[1].seconds;
  qInfo("steps: %lld in %.3f s, %.3f steps a second", static_cast<long long>(reports.size() - 2), span,
        static_cast<double>(reports.size() - 2) / span);
}

void TestE2eSearch::searchUp_tunesTheCurrentField_whenStartedFromRest() {
  E2eSession session;
  QVERIFY2(StartWithRange(session, {QStringLiteral("--scenario"), QStringLiteral("quiet")}), qPrintable(session.Error()));
  QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_DISPLAY")), QStringLiteral("000000"));
  QVERIFY(session.SetText(QStringLiteral("IDC_FREQ_CURRENT"), QStringLiteral("433007")));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QVERIFY(session.WaitForTunings(3, 3000));
  const QVector<int> tuned = session.Tuned();
  QCOMPARE(tuned.mid(0, 3), (QVector<int>{433007, 433008, 433009}));
}

void TestE2eSearch::tuneButtons_moveOneStep_andStopHoldsTheFrequency() {
  E2eSession session;
  session.WriteSettings(S(kStart), QStringLiteral("433100"), QStringLiteral("433200"), QStringLiteral("5"));
  QVERIFY2(session.Start({QStringLiteral("--scenario"), QStringLiteral("quiet")}), qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QVERIFY(session.WaitForTunings(4, 3000));
  QVERIFY(session.Click(QStringLiteral("IDC_STOP")));
  const int stoppedAt = session.WaitForHold(500, 3000);
  QVERIFY(stoppedAt >= 433100);
  QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_DISPLAY")), S(stoppedAt));
  QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_CURRENT")), S(stoppedAt));
  const qsizetype before = session.Tuned().size();
  QTest::qWait(500);  // stopped: the blocks go on, the tuning does not
  QCOMPARE(session.Tuned().size(), before);

  QVERIFY(session.Click(QStringLiteral("IDC_TUNE_UP")));
  QVERIFY(session.WaitForTunings(static_cast<int>(before) + 1, 2000));
  QVERIFY(session.Click(QStringLiteral("IDC_TUNE_DOWN")));
  QVERIFY(session.WaitForTunings(static_cast<int>(before) + 2, 2000));
  QVERIFY(session.Click(QStringLiteral("IDC_TUNE_DOWN")));
  QVERIFY(session.WaitForTunings(static_cast<int>(before) + 3, 2000));
  QTest::qWait(400);
  const QVector<int> tuned = session.Tuned();
  QCOMPARE(tuned.mid(before), (QVector<int>{stoppedAt + 5, stoppedAt, stoppedAt - 5}));
  QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_DISPLAY")), S(stoppedAt - 5));
  QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_CURRENT")), S(stoppedAt - 5));
}

void TestE2eSearch::search_tunesOnlyTheFirstDongle_withTwoDonglesAndADecoy() {
  E2eSession session;
  QVERIFY2(StartWithRange(session, {QStringLiteral("--scenario"), QStringLiteral("quiet"),
                                    QStringLiteral("--dongles"), QStringLiteral("2"),
                                    QStringLiteral("--decoy")}),
           qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QVERIFY(session.WaitForTunings(10, 3000));
  QVERIFY(session.Click(QStringLiteral("IDC_STOP")));
  session.WaitForHold(300, 2000);
  const QVector<LoggedReport> reports = session.Reports();
  for (const LoggedReport& report : reports) {
    QCOMPARE(report.kind, QStringLiteral("dongle"));
    QCOMPARE(report.index, 0);
  }
}

// Unplugged, the dongle hears nothing, but the search steps on (the displays show it); plugged
// back in, it is tuned again from where the search has got to.
void TestE2eSearch::search_goesOnStepping_whileTheDongleIsUnplugged() {
  E2eSession session;
  QVERIFY2(StartWithRange(session, {QStringLiteral("--scenario"), QStringLiteral("quiet")}, kStart,
                          kStart, 433200),
           qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QVERIFY(session.WaitForTunings(5, 3000));
  session.SignalReceiver(SIGUSR1);
  QTest::qWait(300);
  const qsizetype whilePlugged = session.Tuned().size();
  const int shownBefore = session.Text(QStringLiteral("IDC_FREQ_DISPLAY")).toInt();
  QTest::qWait(1000);
  QCOMPARE(session.Tuned().size(), whilePlugged);  // nothing reached the unplugged dongle
  const int shownAfter = session.Text(QStringLiteral("IDC_FREQ_DISPLAY")).toInt();
  QVERIFY2(shownAfter >= shownBefore + 7, qPrintable(QStringLiteral("%1 -> %2").arg(shownBefore).arg(shownAfter)));

  session.SignalReceiver(SIGUSR2);
  QVERIFY(session.WaitForTunings(static_cast<int>(whilePlugged) + 3, 3000));
  const QVector<int> tuned = session.Tuned();
  QVERIFY(tuned[whilePlugged] > shownAfter);
  QCOMPARE(tuned[whilePlugged + 1], tuned[whilePlugged] + 1);
}

void TestE2eSearch::escape_closesAtOnceAndSavesTheLastTunedFrequency_data() {
  QTest::addColumn<QStringList>("dongleOptions");
  QTest::newRow("answering dongle") << QStringList();
  QTest::newRow("dongle that never answers") << QStringList{QStringLiteral("--never-answers"), QStringLiteral("0")};
}

void TestE2eSearch::escape_closesAtOnceAndSavesTheLastTunedFrequency() {
  QFETCH(QStringList, dongleOptions);
  E2eSession session;
  QVERIFY2(StartWithRange(session, QStringList{QStringLiteral("--scenario"), QStringLiteral("quiet")} + dongleOptions,
                          kStart, kStart, 433200),
           qPrintable(session.Error()));
  QVERIFY(session.SetText(QStringLiteral("IDC_FREQ_STEP"), QStringLiteral("2")));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QVERIFY(session.WaitForTunings(21, 4000));
  // Still one step per block, even when every reply has to time out.
  const QVector<LoggedReport> reports = session.Reports();
  const double perStep = (reports[20].seconds - reports[0].seconds) / 20.0;
  QVERIFY2(std::abs(perStep - 0.100) < 0.010, qPrintable(QStringLiteral("%1 s per step").arg(perStep)));

  QElapsedTimer closing;
  closing.start();
  QVERIFY(session.Key(QStringLiteral("-"), QStringLiteral("Escape")));
  QCOMPARE(session.WaitForExit(5000), 0);
  // At once means no waiting on the dongle or the sound server; the bound only catches a hang
  // (the process's own exit, sanitizer checks included, is in the figure).
  qInfo("Esc to the end of the program: %lld ms", static_cast<long long>(closing.elapsed()));
  QVERIFY2(closing.elapsed() < 3000, qPrintable(QStringLiteral("closing took %1 ms").arg(closing.elapsed())));

  const QVector<int> tuned = session.Tuned();
  QSettings saved(session.SettingsPath(), QSettings::IniFormat);
  QCOMPARE(saved.value(QStringLiteral("Data/FreqCurrent")).toString(), S(tuned.back()));
  QCOMPARE(saved.value(QStringLiteral("Data/FreqStart")).toString(), S(kStart));
  QCOMPARE(saved.value(QStringLiteral("Data/FreqEnd")).toString(), QStringLiteral("433200"));
  QCOMPARE(saved.value(QStringLiteral("Data/FreqStep")).toString(), QStringLiteral("2"));
}

QTEST_GUILESS_MAIN(TestE2eSearch)
#include "tst_e2e_search.moc"
