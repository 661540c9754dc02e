// SPDX-License-Identifier: GPL-3.0-or-later
// The search options end to end: the real program (Xvfb) in the simulated receiver, with its
// options stored as a previous run would have left them, or set through its context menu.
// What the dongle was tuned to, in order, comes from the simulated receiver's report log; every
// automatic step is one report, so the order of the reports counts the steps.
#include <QtTest>

#include <cstdlib>
#include <signal.h>

#include "e2e_session.h"

namespace {

constexpr int kStart = 433000;
constexpr int kEnd = 433020;

// A pause in the tuning this long is a hold: the search sends a report every block otherwise.
constexpr double kHoldGapSeconds = 0.25;

QString S(int value) { return QString::number(value); }

QVector<int> Range(int from, int to) {
  QVector<int> out;
  for (int f = from; f <= to; ++f) out << f;
  return out;
}

bool StartWith(E2eSession& session, const QString& scenarioText, const QString& options) {
  const QString scenario = session.WriteScenario(scenarioText);
  session.WriteSettings(S(kStart), S(kStart), S(kEnd), S(1), options);
  return session.Start({QStringLiteral("--scenario"), scenario});
}

// The frequencies held for longer than a block, in order.
QVector<int> HeldFrequencies(const QVector<LoggedReport>& reports) {
  QVector<int> held;
  for (qsizetype i = 1; i < reports.size(); ++i) {
    if (reports[i].seconds - reports[i - 1].seconds > kHoldGapSeconds) held << reports[i - 1].frequencyKHz;
  }
  return held;
}

}  // namespace

class TestE2eOptions : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void search_holdsOnTheExpectedChannel_withItsOptions_data();
  void search_holdsOnTheExpectedChannel_withItsOptions();
  void hangTime_keepsTheChannelThroughItsPauses_data();
  void hangTime_keepsTheChannelThroughItsPauses();
  void longestHold_movesOnFromACarrier_andHearsItAgainNextPass();
  void skipThisFrequency_movesOnFromAHold_andPassesItNextLap();
  void receiverDelay_holdsOnTheChannel_behindALateReceiver_data();
  void receiverDelay_holdsOnTheChannel_behindALateReceiver();
  void measure_findsTheSimulatorsLatency_onTheHeldChannel_data();
  void measure_findsTheSimulatorsLatency_onTheHeldChannel();
  void measure_saysTheReceiverDidNotTakeATuning_whenTheDongleIsUnplugged();
  void shortStepTime_stepsOncePerQuietFrequency_andHoldsOnTheChannel_data();
  void shortStepTime_stepsOncePerQuietFrequency_andHoldsOnTheChannel();
};

void TestE2eOptions::search_holdsOnTheExpectedChannel_withItsOptions_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<QString>("options");
  QTest::addColumn<QVector<int>>("tuned");  // from the first tuning to the hold
  const QString twoStrong = QStringLiteral("noise 300\nchannel 433005 level 16000\nchannel 433010 level 16000\n");
  const QString weakThenStrong = QStringLiteral("noise 300\nchannel 433005 level 3000\nchannel 433010 level 16000\n");
  QTest::newRow("defaults hold on the first live channel") << twoStrong << QString() << Range(433000, 433005);
  QTest::newRow("a skipped live channel is passed over, the next one holds")
      << twoStrong << QStringLiteral("[Options]\nSkippedFrequencies=433005\n")
      << Range(433000, 433004) + Range(433006, 433010);
  QTest::newRow("defaults hold on a weak channel") << weakThenStrong << QString() << Range(433000, 433005);
  QTest::newRow("a raised hold level lets the weak channel pass")
      << weakThenStrong << QStringLiteral("[Options]\nHoldLevel=5000\n") << Range(433000, 433010);
}

void TestE2eOptions::search_holdsOnTheExpectedChannel_withItsOptions() {
  QFETCH(QString, scenario);
  QFETCH(QString, options);
  QFETCH(QVector<int>, tuned);
  E2eSession session;
  QVERIFY2(StartWith(session, scenario, options), qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QCOMPARE(session.WaitForHold(800, 8000), tuned.back());
  QCOMPARE(session.Tuned(), tuned);
  QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_DISPLAY")), S(tuned.back()));
}

void TestE2eOptions::hangTime_keepsTheChannelThroughItsPauses_data() {
  QTest::addColumn<QString>("options");
  QTest::addColumn<bool>("staysOnTheChannel");
  QTest::newRow("hang time 1000 ms stays") << QStringLiteral("[Options]\nHangTimeMs=1000\n") << true;
  QTest::newRow("without hang time the pause moves it on") << QString() << false;
}

// The channel talks for 1.5 s, pauses for 0.3 s, and so on.
void TestE2eOptions::hangTime_keepsTheChannelThroughItsPauses() {
  QFETCH(QString, options);
  QFETCH(bool, staysOnTheChannel);
  constexpr int kChannel = 433010;
  E2eSession session;
  QVERIFY2(StartWith(session, QStringLiteral("noise 300\nchannel %1 level 12000 on 0-1.5s every 1.8s\n").arg(kChannel), options),
           qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QCOMPARE(session.WaitForHold(500, 10000), kChannel);
  const qsizetype atHold = session.Tuned().size();
  QTest::qWait(6000);  // more than three pauses
  const QVector<int> after = session.Tuned().mid(atHold);
  if (staysOnTheChannel) {
    QVERIFY2(after.isEmpty(), qPrintable(QStringLiteral("%1 more tunings, the first %2").arg(after.size()).arg(after.value(0))));
  } else {
    QVERIFY(!after.isEmpty());
    QCOMPARE(after.first(), kChannel + 1);
  }
}

// Held on a carrier that never stops, the search steps on after one second, goes round the
// ring one step per block and holds on the carrier again.
void TestE2eOptions::longestHold_movesOnFromACarrier_andHearsItAgainNextPass() {
  constexpr int kCarrier = 433010;
  E2eSession session;
  QVERIFY2(StartWith(session, QStringLiteral("noise 300\nchannel %1 level 16000\n").arg(kCarrier),
                     QStringLiteral("[Options]\nLongestHoldS=1\n")),
           qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  const int laps = 3;
  const int tunings = 11 + 20 * (laps - 1) + 1;
  QVERIFY(session.WaitForTunings(tunings, 30000));
  const QVector<LoggedReport> reports = session.Reports();
  const QVector<int> tuned = TunedFrequencies(reports).mid(0, tunings);
  QVector<int> ring;
  while (ring.size() < tunings) ring += Range(kStart, kEnd - 1);
  QCOMPARE(tuned, ring.mid(0, tunings));
  const QVector<int> held = HeldFrequencies(reports.mid(0, tunings));
  QCOMPARE(held, QVector<int>(laps, kCarrier));
}

// Held on a live channel, the menu's "Skip this frequency" moves the search on at once, the
// next lap passes the channel over, and the list is in the settings file.
void TestE2eOptions::skipThisFrequency_movesOnFromAHold_andPassesItNextLap() {
  constexpr int kChannel = 433010;
  E2eSession session;
  QVERIFY2(StartWith(session, QStringLiteral("noise 300\nchannel %1 level 16000\n").arg(kChannel), QString()),
           qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QCOMPARE(session.WaitForHold(500, 8000), kChannel);
  const qsizetype atHold = session.Tuned().size();
  QVERIFY(session.Trigger(QStringLiteral("IDM_SKIP_FREQUENCY")));
  QVERIFY(session.WaitForTunings(static_cast<int>(atHold) + 25, 8000));
  const QVector<int> after = session.Tuned().mid(atHold, 25);
  QCOMPARE(after, (Range(kChannel + 1, kEnd - 1) + Range(kStart, kChannel - 1) + Range(kChannel + 1, kChannel + 6)));
  QSettings saved(session.SettingsPath(), QSettings::IniFormat);
  QCOMPARE(saved.value(QStringLiteral("Options/SkippedFrequencies")).toString(), S(kChannel));
}

void TestE2eOptions::receiverDelay_holdsOnTheChannel_behindALateReceiver_data() {
  QTest::addColumn<int>("audioDelayMs");
  QTest::addColumn<int>("startKHz");
  // The simulated receiver keeps about 30 ms of audio queued on top of its --audio-delay, so
  // that is the option a user would set (or measure).
  for (const int delay : {150, 300, 500}) {
    for (const int start : {433000, 433003, 433005})
      QTest::addRow("%d ms from %d", delay, start) << delay << start;
  }
}

// The steps run on at one per block while the late audio catches up, then the search goes back
// to the channel once and holds there: not one past, not one before.
void TestE2eOptions::receiverDelay_holdsOnTheChannel_behindALateReceiver() {
  QFETCH(int, audioDelayMs);
  QFETCH(int, startKHz);
  constexpr int kChannel = 433010;
  E2eSession session;
  const QString scenario = session.WriteScenario(QStringLiteral("noise 300\nchannel %1 level 16000\n").arg(kChannel));
  session.WriteSettings(S(kStart), S(startKHz), S(kEnd), S(1),
                        QStringLiteral("[Options]\nReceiverDelayMs=%1\n").arg(audioDelayMs + 30));
  QVERIFY2(session.Start({QStringLiteral("--scenario"), scenario, QStringLiteral("--audio-delay"), S(audioDelayMs)}),
           qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  const int held = session.WaitForHold(1000, 10000);
  const QVector<int> tuned = session.Tuned();
  QStringList text;
  for (int f : tuned) text << S(f);
  QVERIFY2(held == kChannel, qPrintable(text.join(u' ')));
  // Consecutive steps up to the overshoot, then the one tuning back.
  QVERIFY2(tuned.size() >= 2, qPrintable(text.join(u' ')));
  QCOMPARE(tuned.mid(0, tuned.size() - 1), Range(startKHz, tuned[tuned.size() - 2]));
  QVERIFY2(tuned[tuned.size() - 2] > kChannel, qPrintable(text.join(u' ')));
}

void TestE2eOptions::measure_findsTheSimulatorsLatency_onTheHeldChannel_data() {
  QTest::addColumn<int>("audioDelayMs");
  QTest::newRow("150 ms") << 150;
  QTest::newRow("300 ms") << 300;
  QTest::newRow("500 ms") << 500;
}

// Held on the channel (the search starts on it), "Measure" in the options window finds the
// simulated receiver's latency, its --audio-delay plus its queue of about 30 ms, within 30 ms,
// fills it into the field, and OK saves it.
void TestE2eOptions::measure_findsTheSimulatorsLatency_onTheHeldChannel() {
  QFETCH(int, audioDelayMs);
  constexpr int kChannel = 433010;
  E2eSession session;
  const QString scenario = session.WriteScenario(QStringLiteral("noise 300\nchannel %1 level 16000\n").arg(kChannel));
  session.WriteSettings(S(kStart), S(kChannel), S(kEnd), S(1),
                        QStringLiteral("[Options]\nReceiverDelayMs=%1\n").arg(audioDelayMs + 30));
  QVERIFY2(session.Start({QStringLiteral("--scenario"), scenario, QStringLiteral("--audio-delay"), S(audioDelayMs)}),
           qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QCOMPARE(session.WaitForHold(1000, 10000), kChannel);
  const qsizetype before = session.Tuned().size();
  QVERIFY(session.Trigger(QStringLiteral("IDM_SEARCH_OPTIONS")));
  QTRY_VERIFY_WITH_TIMEOUT(session.Request(QStringLiteral("visible IDC_MEASURE")) == QLatin1String("1"), 5000);
  QVERIFY(session.SetText(QStringLiteral("IDC_RECEIVER_DELAY"), QStringLiteral("0")));
  QVERIFY(session.Click(QStringLiteral("IDC_MEASURE")));
  QTRY_VERIFY_WITH_TIMEOUT(session.Text(QStringLiteral("IDC_MEASURE_STATUS")).startsWith(QLatin1String("Measured")), 20000);
  const int measured = session.Text(QStringLiteral("IDC_RECEIVER_DELAY")).section(QLatin1Char(' '), 0, 0).toInt();
  qInfo("audio delay %d ms: Measure found %d ms (latency about %d ms)", audioDelayMs, measured, audioDelayMs + 30);
  QVERIFY2(std::abs(measured - (audioDelayMs + 30)) <= 30, qPrintable(S(measured)));
  // Away and back three times, and the search still holds on the channel.
  QCOMPARE(session.Tuned().mid(before), (QVector<int>{kChannel + 100, kChannel, kChannel + 100, kChannel, kChannel + 100, kChannel}));
  QVERIFY(session.Click(QStringLiteral("IDOK")));
  QTest::qWait(1000);
  QCOMPARE(session.Tuned().size(), before + 6);
  QSettings saved(session.SettingsPath(), QSettings::IniFormat);
  QCOMPARE(saved.value(QStringLiteral("Options/ReceiverDelayMs")).toString(), S(measured));
}

// Unplugged while the search holds (a long hang time keeps the hold through the silence), the
// dongle takes no tuning: Measure says so instead of timing the receiver's going and coming.
void TestE2eOptions::measure_saysTheReceiverDidNotTakeATuning_whenTheDongleIsUnplugged() {
  constexpr int kChannel = 433010;
  E2eSession session;
  const QString scenario = session.WriteScenario(QStringLiteral("noise 300\nchannel %1 level 16000\n").arg(kChannel));
  session.WriteSettings(S(kStart), S(kChannel), S(kEnd), S(1), QStringLiteral("[Options]\nHangTimeMs=10000\n"));
  QVERIFY2(session.Start({QStringLiteral("--scenario"), scenario}), qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QCOMPARE(session.WaitForHold(1000, 10000), kChannel);
  QVERIFY(session.Trigger(QStringLiteral("IDM_SEARCH_OPTIONS")));
  QTRY_VERIFY_WITH_TIMEOUT(session.Request(QStringLiteral("visible IDC_MEASURE")) == QLatin1String("1"), 5000);
  session.SignalReceiver(SIGUSR1);
  // Gone once it hears nothing; the hang time still holds the search there.
  QTRY_VERIFY_WITH_TIMEOUT(session.Text(QStringLiteral("IDC_LEVEL")).toInt() <= 1024, 5000);
  QVERIFY(session.Click(QStringLiteral("IDC_MEASURE")));
  QTRY_COMPARE_WITH_TIMEOUT(session.Text(QStringLiteral("IDC_MEASURE_STATUS")),
                            QStringLiteral("the receiver did not take a tuning: is it plugged in?"), 10000);
  QCOMPARE(session.Text(QStringLiteral("IDC_RECEIVER_DELAY")).section(QLatin1Char(' '), 0, 0), QStringLiteral("0"));
}

void TestE2eOptions::shortStepTime_stepsOncePerQuietFrequency_andHoldsOnTheChannel_data() {
  QTest::addColumn<int>("stepTimeMs");
  QTest::addColumn<int>("audioDelayMs");
  QTest::newRow("25 ms, no extra delay") << 25 << 0;
  QTest::newRow("25 ms, 150 ms late") << 25 << 150;
  QTest::newRow("50 ms, 150 ms late") << 50 << 150;
}

// At 20 or 40 steps a second, with the receiver delay set to the simulator's latency (its
// --audio-delay plus its queue of about 30 ms): every quiet frequency from the start up to the
// overshoot is tuned once, in order, then the channel once more, and the search holds there.
// Counted from the receiver's log.
void TestE2eOptions::shortStepTime_stepsOncePerQuietFrequency_andHoldsOnTheChannel() {
  QFETCH(int, stepTimeMs);
  QFETCH(int, audioDelayMs);
  constexpr int kChannel = 433010;
  E2eSession session;
  const QString scenario = session.WriteScenario(QStringLiteral("noise 300\nchannel %1 level 16000\n").arg(kChannel));
  session.WriteSettings(S(kStart), S(kStart), S(kEnd), S(1),
                        QStringLiteral("[Options]\nStepTimeMs=%1\nReceiverDelayMs=%2\n")
                            .arg(stepTimeMs)
                            .arg(audioDelayMs + 30));
  QVERIFY2(session.Start({QStringLiteral("--scenario"), scenario, QStringLiteral("--audio-delay"), S(audioDelayMs)}),
           qPrintable(session.Error()));
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  const int held = session.WaitForHold(1000, 10000);
  const QVector<int> tuned = session.Tuned();
  QStringList text;
  for (int f : tuned) text << S(f);
  QVERIFY2(held == kChannel && tuned.size() >= 2, qPrintable(text.join(u' ')));
  // The steps stop on the channel itself, or overshoot behind the late audio and come back once.
  if (tuned == Range(kStart, kChannel)) return;
  const int overshoot = tuned[tuned.size() - 2];
  QVERIFY2(overshoot > kChannel, qPrintable(text.join(u' ')));
  QCOMPARE(tuned.mid(0, tuned.size() - 1), Range(kStart, overshoot));
}

QTEST_GUILESS_MAIN(TestE2eOptions)
#include "tst_e2e_options.moc"
