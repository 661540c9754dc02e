// SPDX-License-Identifier: GPL-3.0-or-later
// With no sound server at all (PULSE_SERVER points nowhere) the program runs on, silently.
#include <QtTest>

#include "capture/capture.h"
#include "capture/capture_source.h"
#include "capture/device_choice.h"
#include "capture_test_support.h"

using namespace velmora;
using velmora::test::MsSince;
using Clock = std::chrono::steady_clock;

// Runs the capture against an unreachable server and checks what a caller sees: starting, stopping
// and listing inputs each finish within a second, no level arrives, and the state goes from
// kCaptureOpen to kCaptureClosed. Each capture test makes its own CaptureState, hands it to
// StartCapture and ends with StopCapture, while a LevelLog on the same state counts what is
// delivered. The tests share only the environment, which initTestCase checks before the others
// run.
class CaptureWithoutServerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A failure here makes Qt Test skip the test functions, so none of them can reach a real server
  // by accident.
  void initTestCase() { QVERIFY(qEnvironmentVariable("PULSE_SERVER").contains("nonexistent")); }

  void startCapture_staysSilentAndStopsAtOnce_whenServerIsMissing_data() {
    QTest::addColumn<int>("deviceId");
    QTest::newRow("default input") << kDefaultInputDevice;
    QTest::newRow("input 1") << 1;
  }
  void startCapture_staysSilentAndStopsAtOnce_whenServerIsMissing() {
    QFETCH(int, deviceId);
    CaptureState capture;
    test::LevelLog log(capture);
    auto start = Clock::now();
    StartCapture(MakeCaptureFormat(), log.Target(), capture, deviceId, MakePulseCaptureSource());
    QVERIFY(MsSince(start) < 1000);
    // Open means started, not connected: the state reads so although no server has answered.
    QCOMPARE(capture.state.load(), kCaptureOpen);
    QVERIFY(!log.WaitForCount(1, 500));
    // Taken again, or the half second spent waiting for levels would count against StopCapture's
    // own limit.
    start = Clock::now();
    StopCapture(capture);
    QVERIFY(MsSince(start) < 1000);
    QCOMPARE(capture.state.load(), kCaptureClosed);
    // Counted once more after the stop, so a level delivered while shutting down would show.
    QCOMPARE(log.Count(), std::size_t{0});
  }

  void stopCapture_doesNothing_whenNeverStarted() {
    CaptureState capture;
    StopCapture(capture);
    QCOMPARE(capture.state.load(), kCaptureClosed);
    QCOMPARE(capture.peak.load(), 0);
  }

  void startCapture_refusesFormat_whenNot16BitPcm_data() {
    QTest::addColumn<int>("bitsPerSample");
    QTest::addColumn<int>("channels");
    QTest::newRow("8-bit") << 8 << 1;
    QTest::newRow("no channels") << 16 << 0;
  }
  void startCapture_refusesFormat_whenNot16BitPcm() {
    QFETCH(int, bitsPerSample);
    QFETCH(int, channels);
    CaptureFormat format = MakeCaptureFormat();
    format.bitsPerSample = static_cast<std::uint16_t>(bitsPerSample);
    format.channels = static_cast<std::uint16_t>(channels);
    CaptureState capture;
    test::LevelLog log(capture);
    // 0 is the refusal. The first row fails on its 8 bits alone, the second on its 0 channels
    // alone.
    QCOMPARE(StartCapture(format, log.Target(), capture, kDefaultInputDevice, MakePulseCaptureSource()), 0);
    StopCapture(capture);
    QCOMPARE(capture.state.load(), kCaptureClosed);
  }

  void listSoundInputs_givesNothingAtOnce_whenServerIsMissing() {
    const auto start = Clock::now();
    // An empty list would read as a server without inputs, so the failure has to come back as no
    // value.
    QVERIFY(!ListSoundInputs().has_value());
    QVERIFY(MsSince(start) < 1000);
  }

  // Whether input 1 exists is not known until a server is reached; the capture says only that
  // the server is not reachable, and keeps trying.
  void startCapture_saysServerNotReachable_andLeavesTheInputUnanswered_whenServerIsMissing() {
    CaptureState capture;
    test::LevelLog log(capture);
    StartCapture(MakeCaptureFormat(), log.Target(), capture, 1, MakePulseCaptureSource(),
                 log.InputTarget());
    QTRY_COMPARE_WITH_TIMEOUT(capture.server.load(), kServerUnreachable, 10000);
    QVERIFY(!log.WaitForInputNotice(1500));  // past the first try again
    QCOMPARE(ReadChosenInput(capture).answer, ChosenInputAnswer::kPending);
    StopCapture(capture);
    QCOMPARE(log.InputNotices(), 0);
  }
};

QTEST_GUILESS_MAIN(CaptureWithoutServerTest)
#include "tst_capture_without_server.moc"
