// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated receiver as a wrapper: the child's exit status is its own, signals reach the
// child, the child runs inside the testbed, timed unplugging happens on time, and its own
// failures are told apart from the child's.
#include <QtTest>

#include <signal.h>

namespace {

struct Run {
  int exitCode = -1;
  QString output;
};

// Runs simreceiver with `arguments` to its end (or kills it after `timeoutMs`).
Run RunReceiver(const QStringList& arguments, int timeoutMs = 15000) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral(VELMORA_SIMRECEIVER), arguments);
  Run run;
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    run.output = QStringLiteral("(timed out)");
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.output = QString::fromLocal8Bit(process.readAll());
  return run;
}

}  // namespace

class TestSimReceiverProcess : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void exitStatus_isTheChilds_data();
  void exitStatus_isTheChilds();
  void signals_arePassedOnToTheChild_data();
  void signals_arePassedOnToTheChild();
  void child_runsInTheTestbed_withExtraPreloadsAfterUmockdevs();
  void removeAtAndReplugAt_unplugAndPlugOnTime();
};

void TestSimReceiverProcess::exitStatus_isTheChilds_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("message");
  QTest::newRow("success") << QStringList{"--", "true"} << 0 << "";
  QTest::newRow("failure code") << QStringList{"--", "sh", "-c", "exit 7"} << 7 << "";
  QTest::newRow("child killed") << QStringList{"--", "sh", "-c", "kill -KILL $$"} << 128 + SIGKILL << "";
  QTest::newRow("no such program") << QStringList{"--", "/nonexistent/velmora"} << 127 << "cannot start";
  QTest::newRow("bad scenario") << QStringList{"--scenario", "no-such-scenario", "--", "true"} << 125
                                << "no built-in scenario and no file named 'no-such-scenario'";
  QTest::newRow("bad option") << QStringList{"--dongles", "x", "--", "true"} << 125 << "--dongles takes";
  QTest::newRow("missing sink") << QStringList{"--sink", "no_such_sink", "--", "true"} << 125
                                << "cannot play into no_such_sink";
}

void TestSimReceiverProcess::exitStatus_isTheChilds() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, message);
  const Run run = RunReceiver(arguments);
  QCOMPARE(run.exitCode, exitCode);
  QVERIFY2(run.output.contains(message), qPrintable(run.output));
}

void TestSimReceiverProcess::signals_arePassedOnToTheChild_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("SIGTERM") << int{SIGTERM};
  QTest::newRow("SIGINT") << int{SIGINT};
  QTest::newRow("SIGHUP") << int{SIGHUP};
}

// The child notes the signal and exits with a code of its own, so it is seen to have had it.
void TestSimReceiverProcess::signals_arePassedOnToTheChild() {
  QFETCH(int, signal);
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral(VELMORA_SIMRECEIVER),
                {"--", "sh", "-c", "trap 'exit 40' INT; trap 'exit 41' TERM; trap 'exit 42' HUP; "
                                   "echo ready; while :; do sleep 0.05; done"});
  QVERIFY(process.waitForReadyRead(10000));
  QCOMPARE(process.readLine().trimmed(), QByteArray("ready"));
  ::kill(static_cast<pid_t>(process.processId()), signal);
  QVERIFY(process.waitForFinished(5000));
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), signal == SIGINT ? 40 : signal == SIGTERM ? 41 : 42);
}

void TestSimReceiverProcess::child_runsInTheTestbed_withExtraPreloadsAfterUmockdevs() {
  const Run run = RunReceiver({"--dongles", "2", "--preload", "/nonexistent/extra.so", "--", "sh", "-c",
                               "echo \"$LD_PRELOAD\"; ls \"$UMOCKDEV_DIR/dev\""});
  QCOMPARE(run.exitCode, 0);
  // The dynamic loader complains about the missing extra library, but goes on.
  QVERIFY2(run.output.contains(QStringLiteral("libumockdev-preload.so.0:/nonexistent/extra.so")), qPrintable(run.output));
  QVERIFY2(run.output.contains(QStringLiteral("hidraw0")) && run.output.contains(QStringLiteral("hidraw1")),
           qPrintable(run.output));
}

void TestSimReceiverProcess::removeAtAndReplugAt_unplugAndPlugOnTime() {
  // Looks at dongle 0's node at 0.4 s, 1.2 s and 2.0 s.
  const Run run = RunReceiver({"--remove-at", "0.8", "--replug-at", "1.6", "--", "sh", "-c",
                               "for t in 1 2 3; do sleep 0.4; [ -e \"$UMOCKDEV_DIR/dev/hidraw0\" ] "
                               "&& echo present || echo gone; sleep 0.4; done"});
  QCOMPARE(run.exitCode, 0);
  QCOMPARE(run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
           (QStringList{"present", "gone", "present"}));
}

QTEST_GUILESS_MAIN(TestSimReceiverProcess)
#include "tst_simreceiver_process.moc"
