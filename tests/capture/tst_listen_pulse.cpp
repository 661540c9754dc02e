// SPDX-License-Identifier: GPL-3.0-or-later
// Listening through the computer on a server of the test's own: the recorded input played to
// another output (heard on that output's monitor), only while asked; outputs that feed the
// input refused; listening back after the server restarts.
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "capture/capture.h"
#include "capture/capture_source.h"
#include "capture_test_support.h"
#include "samples/sample_ring.h"

using namespace velmora;
using velmora::test::ToneHz;
using velmora::test::HeardOn;
using velmora::test::ListeningOutput;
using velmora::test::Pactl;
using velmora::test::PeakOf;
using velmora::test::Recording;

namespace {

bool WaitForState(const CaptureSource& source, ListenState state, int timeoutMs = 8000) {
  QDeadlineTimer deadline(timeoutMs);
  while (source.Listening().state != state) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(20);
  }
  return true;
}

}  // namespace

class ListenPulseTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listen_playsTheInputToTheOutput_onlyWhileAsked() {
    test::PrivatePulseServer server;
    QVERIFY(server.Started());
    Recording recording;
    QVERIFY(recording.Start());
    test::SignalPlayer tone("velmora_a", test::Sine(8000, 1000, 30));
    QVERIFY(tone.Started());
    QTest::qWait(300);
    QCOMPARE(ListeningOutput(), QString());

    recording.Listen("velmora_b");
    QVERIFY(WaitForState(*recording.source, ListenState::kPlaying));
    QCOMPARE(QString::fromStdString(recording.source->Listening().output), QString("velmora_b"));
    QTRY_COMPARE_WITH_TIMEOUT(ListeningOutput(), QString("velmora_b"), 5000);
    const std::vector<std::int16_t> heard = HeardOn(1, 500, 1000);
    QVERIFY2(heard.size() > 24000, qPrintable(QString::number(heard.size())));
    const int peak = PeakOf(heard);
    QVERIFY2(peak > 7000 && peak < 9000, qPrintable(QString::number(peak)));
    const double hz = ToneHz(heard);
    QVERIFY2(hz > 990 && hz < 1010, qPrintable(QString::number(hz)));
    // Nothing leaks into the other outputs.
    QVERIFY(PeakOf(HeardOn(2, 300, 300)) < 100);

    recording.source->Listen({});
    QVERIFY(WaitForState(*recording.source, ListenState::kOff));
    QTRY_COMPARE_WITH_TIMEOUT(ListeningOutput(), QString(), 5000);
    QVERIFY(PeakOf(HeardOn(1, 300, 300)) < 100);
  }

  // The private server's default output feeds its default input, the one recorded here.
  void listen_refusesAnOutputThatFeedsTheInput_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("loopback");  // a module-loopback's arguments, or none
    QTest::addColumn<QString>("refused");
    QTest::newRow("the default output") << "" << "" << "velmora_a";
    QTest::newRow("the recorded input's own output") << "velmora_a" << "" << "velmora_a";
    QTest::newRow("an output looped back into the recorded one")
        << "velmora_b" << "source=velmora_b.monitor sink=velmora_a latency_msec=20" << "velmora_b";
  }
  void listen_refusesAnOutputThatFeedsTheInput() {
    QFETCH(QString, output);
    QFETCH(QString, loopback);
    QFETCH(QString, refused);
    test::PrivatePulseServer server;
    QVERIFY(server.Started());
    if (!loopback.isEmpty()) {
      QVERIFY(!Pactl(QStringList{"load-module", "module-loopback"} + loopback.split(' ')).trimmed().isEmpty());
    }
    Recording recording;
    QVERIFY(recording.Start());
    recording.Listen(output);
    QVERIFY(WaitForState(*recording.source, ListenState::kLoop));
    QCOMPARE(QString::fromStdString(recording.source->Listening().output), refused);
    QTest::qWait(300);
    QCOMPARE(ListeningOutput(), QString());
  }

  void listen_saysSo_whenTheOutputIsMissing() {
    test::PrivatePulseServer server;
    QVERIFY(server.Started());
    Recording recording;
    QVERIFY(recording.Start());
    recording.Listen("velmora_nowhere");
    QVERIFY(WaitForState(*recording.source, ListenState::kNoOutput));
    QCOMPARE(QString::fromStdString(recording.source->Listening().output), QString("velmora_nowhere"));
    QCOMPARE(ListeningOutput(), QString());
  }

  // The server restarted: the capture records again, and listening comes back with it.
  void listen_comesBack_whenTheServerRestarts() {
    test::PrivatePulseServer server;
    QVERIFY(server.Started());
    Recording recording;
    recording.Listen("velmora_b");  // asked before the start: taken with it
    QVERIFY(recording.Start());
    QVERIFY(WaitForState(*recording.source, ListenState::kPlaying));
    QVERIFY(server.Kill());
    QVERIFY(server.Start());
    QTRY_COMPARE_WITH_TIMEOUT(ListeningOutput(), QString("velmora_b"), 15000);
    QCOMPARE(recording.source->Listening().state, ListenState::kPlaying);
  }
};

QTEST_GUILESS_MAIN(ListenPulseTest)
#include "tst_listen_pulse.moc"
