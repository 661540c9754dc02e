// SPDX-License-Identifier: GPL-3.0-or-later
// A server that freezes, dies or loses the chosen input while the program records from it.
// Each test starts a server of its own, so the shared test server is never disturbed.
#include <QtTest>

#include <thread>

#include "capture/capture.h"
#include "capture/capture_source.h"
#include "capture_test_support.h"

using namespace velmora;
using velmora::test::LevelLog;
using velmora::test::MsSince;
using Clock = std::chrono::steady_clock;

namespace {

// Index of the module that made source `sourceName`, from `pactl list short modules`.
QString ModuleOfSource(const QString& sourceName) {
  QProcess pactl;
  pactl.start("pactl", {"list", "short", "modules"});
  if (!pactl.waitForFinished(5000)) return {};
  for (const QString& line : QString::fromUtf8(pactl.readAllStandardOutput()).split('\n')) {
    if (line.contains("source_name=" + sourceName + " ")) return line.section('\t', 0, 0);
  }
  return {};
}

}  // namespace

class CapturePrivateServerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void stopCapture_returnsPromptly_whenServerFreezesWhileRecording() {
    test::PrivatePulseServer server;
    QVERIFY(server.Started());
    CaptureState capture;
    LevelLog log(capture);
    QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, kDefaultInputDevice, MakePulseCaptureSource()), 1);
    QVERIFY(log.WaitForCount(3, 5000));

    QVERIFY(server.Freeze());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    StopCapture(capture);
    const double stopMs = MsSince(start);
    QVERIFY2(stopMs < 1000, qPrintable(QString::number(stopMs)));
    QCOMPARE(capture.state.load(), kCaptureClosed);

    const std::size_t atStop = log.Count();
    QVERIFY(server.Thaw());
    QVERIFY(!log.WaitForCount(atStop + 1, 300));
  }

  // A server that takes the connection but never answers must not start a recording long
  // after the capture has given up waiting for it.
  void startCapture_staysSilent_whenServerIsFrozenUntilLongAfterStart() {
    test::PrivatePulseServer server;
    QVERIFY(server.Started());
    QVERIFY(server.Freeze());
    CaptureState capture;
    LevelLog log(capture);

    auto start = Clock::now();
    StartCapture(MakeCaptureFormat(), log.Target(), capture, 1, MakePulseCaptureSource(),
                 log.InputTarget());
    QVERIFY(MsSince(start) < 1000);
    QVERIFY(ReadChosenInput(capture).answer == ChosenInputAnswer::kPending);
    QVERIFY(!log.WaitForCount(1, 6000));
    // Given up on: the chosen input counts as not found, and stays so once the server thaws.
    QVERIFY(log.WaitForInputNotice(10000));
    QVERIFY(ReadChosenInput(capture).answer == ChosenInputAnswer::kMissing);
    QVERIFY(server.Thaw());
    QVERIFY(!log.WaitForCount(1, 1500));
    QCOMPARE(log.InputNotices(), 1);

    start = Clock::now();
    StopCapture(capture);
    QVERIFY(MsSince(start) < 1000);
  }

  void stopCapture_returnsPromptly_whenServerIsFrozenDuringStart() {
    test::PrivatePulseServer server;
    QVERIFY(server.Started());
    QVERIFY(server.Freeze());
    CaptureState capture;
    LevelLog log(capture);
    StartCapture(MakeCaptureFormat(), log.Target(), capture, kDefaultInputDevice, MakePulseCaptureSource());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    StopCapture(capture);
    QVERIFY(MsSince(start) < 1000);
    QCOMPARE(log.Count(), std::size_t{0});
  }

  void capture_goesSilentAndStopsCleanly_whenServerDiesWhileRecording() {
    test::PrivatePulseServer server;
    QVERIFY(server.Started());
    CaptureState capture;
    LevelLog log(capture);
    QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, kDefaultInputDevice, MakePulseCaptureSource()), 1);
    QVERIFY(log.WaitForCount(3, 5000));

    QVERIFY(server.Kill());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t afterDeath = log.Count();
    QVERIFY(!log.WaitForCount(afterDeath + 1, 500));

    const auto start = Clock::now();
    StopCapture(capture);
    QVERIFY(MsSince(start) < 1000);
    QCOMPARE(capture.state.load(), kCaptureClosed);
  }

  // Recording some other input than the one chosen would be wrong: the capture goes silent.
  void capture_goesSilent_whenChosenInputIsRemoved() {
    test::PrivatePulseServer server;
    QVERIFY(server.Started());
    CaptureState capture;
    LevelLog log(capture);
    QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, 1, MakePulseCaptureSource()), 1);
    QVERIFY(log.WaitForCount(3, 5000));

    const QString module = ModuleOfSource("velmora_in_b");
    QVERIFY(!module.isEmpty());
    QCOMPARE(QProcess::execute("pactl", {"unload-module", module}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t afterRemoval = log.Count();
    QVERIFY(!log.WaitForCount(afterRemoval + 1, 1000));
    StopCapture(capture);
  }
};

QTEST_GUILESS_MAIN(CapturePrivateServerTest)
#include "tst_capture_private_server.moc"
