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

// Whether the server lists a recording stream of this process (the modules' own are left out).
bool RecordingHere() {
  QProcess pactl;
  pactl.start("pactl", {"list", "source-outputs"});
  if (!pactl.waitForFinished(5000)) return true;
  return QString::fromUtf8(pactl.readAllStandardOutput())
      .contains(QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid()));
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

  // However the server went away (killed while recording, not there yet, frozen beyond the
  // start's 5 s), the capture keeps trying and records again once the server is back, from the
  // same input under the same name.
  void capture_recordsAgain_whenServerComesBack_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("deviceId");
    QTest::newRow("killed and started again, default input") << "killed" << kDefaultInputDevice;
    QTest::newRow("killed and started again, input 1") << "killed" << 1;
    QTest::newRow("missing at start, default input") << "late" << kDefaultInputDevice;
    QTest::newRow("missing at start, input 1") << "late" << 1;
    QTest::newRow("frozen past the start, input 1") << "frozen" << 1;
  }
  void capture_recordsAgain_whenServerComesBack() {
    QFETCH(QString, how);
    QFETCH(int, deviceId);
    test::PrivatePulseServer server(how == "late" ? test::PrivatePulseServer::Begin::kNotYet
                                                  : test::PrivatePulseServer::Begin::kRunning);
    if (how != "late") QVERIFY(server.Started());
    if (how == "frozen") QVERIFY(server.Freeze());
    CaptureState capture;
    LevelLog log(capture);
    QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, deviceId, MakePulseCaptureSource(),
                          log.InputTarget()),
             1);
    if (how == "killed") {
      QVERIFY(log.WaitForCount(3, 10000));
      QCOMPARE(capture.server.load(), kServerReachable);
      QVERIFY(server.Kill());
    }
    // A frozen server is given up on at the start's deadline, a missing or dead one at once.
    QTRY_COMPARE_WITH_TIMEOUT(capture.server.load(), kServerUnreachable, 20000);
    if (deviceId != kDefaultInputDevice && how != "killed") {
      // Not reached yet: whether the input exists is not known.
      QCOMPARE(ReadChosenInput(capture).answer, ChosenInputAnswer::kPending);
    }

    const std::size_t before = log.Count();
    QVERIFY(how == "frozen" ? server.Thaw() : server.Start());
    const auto back = Clock::now();
    QVERIFY2(log.WaitForCount(before + 3, 30000), "no block since the server came back");
    qInfo("server %s: first block %.0f ms after it was back", qPrintable(how),
          std::chrono::duration<double, std::milli>(log.Entries()[before].when - back).count());
    QCOMPARE(capture.server.load(), kServerReachable);
    if (deviceId != kDefaultInputDevice) {
      const ChosenInput input = ReadChosenInput(capture);
      QCOMPARE(input.answer, ChosenInputAnswer::kFound);
      QCOMPARE(QString::fromStdString(input.description), QStringLiteral("Velmora-test-input-B"));
    }
    // Told once, when first found; not again for each new connection.
    QCOMPARE(log.InputNotices(), deviceId == kDefaultInputDevice ? 0 : 1);
  }

  // Numbers count the server's inputs as it lists them now; after a restart they may name
  // another input. The chosen one is found again by its name.
  void capture_recordsTheSameInput_whenServerComesBackWithOtherNumbers() {
    test::PrivatePulseServer server;
    QVERIFY(server.Started());
    CaptureState capture;
    LevelLog log(capture);
    QCOMPARE(StartCapture(MakeCaptureFormat(), log.Target(), capture, 1, MakePulseCaptureSource()), 1);
    QVERIFY(log.WaitForCount(3, 10000));
    QVERIFY(server.Kill());
    QTRY_COMPARE_WITH_TIMEOUT(capture.server.load(), kServerUnreachable, 20000);

    // Without input A, number 1 is input C; only input B's sink gets a tone.
    qputenv("VELMORA_TEST_SERVER_INPUTS", "b c");
    const bool restarted = server.Start();
    qunsetenv("VELMORA_TEST_SERVER_INPUTS");
    QVERIFY(restarted);
    test::SignalPlayer tone(QStringLiteral("velmora_b"), test::Constant(12000, 60));
    QVERIFY(tone.Started());
    QTRY_VERIFY_WITH_TIMEOUT(capture.peak.load() == 12000, 30000);
  }

  // Stopping must not wait on the server whatever the capture is doing: between two tries, or
  // in a try on a server that never answers.
  void stopCapture_returnsPromptly_whileTryingAgain_data() {
    QTest::addColumn<bool>("frozen");
    QTest::newRow("server missing") << false;
    QTest::newRow("server frozen") << true;
  }
  void stopCapture_returnsPromptly_whileTryingAgain() {
    QFETCH(bool, frozen);
    test::PrivatePulseServer server(frozen ? test::PrivatePulseServer::Begin::kRunning
                                           : test::PrivatePulseServer::Begin::kNotYet);
    if (frozen) QVERIFY(server.Started() && server.Freeze());
    CaptureState capture;
    LevelLog log(capture);
    StartCapture(MakeCaptureFormat(), log.Target(), capture, 1, MakePulseCaptureSource());
    QTRY_COMPARE_WITH_TIMEOUT(capture.server.load(), kServerUnreachable, 20000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // into the next try
    const auto start = Clock::now();
    StopCapture(capture);
    QVERIFY(MsSince(start) < 1000);
    QCOMPARE(capture.state.load(), kCaptureClosed);
    QCOMPARE(log.Count(), std::size_t{0});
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
    QTRY_COMPARE_WITH_TIMEOUT(capture.server.load(), kServerUnreachable, 5000);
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
    // The server has ended the recording: the capture's stream is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!RecordingHere(), 5000);
    const std::size_t afterRemoval = log.Count();
    QVERIFY(!log.WaitForCount(afterRemoval + 1, 1000));
    StopCapture(capture);
  }
};

QTEST_GUILESS_MAIN(CapturePrivateServerTest)
#include "tst_capture_private_server.moc"
