// SPDX-License-Identifier: GPL-3.0-or-later
// hamlib's own client, Debian's `rigctl -m 2`, against the server with a fake target: it must
// open (which takes \chk_vfo, \dump_state, f, s, m and \get_powerstat), send each command and
// read each answer as it reads hamlib's own server, and close again with q.
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "fake_remote_target.h"
#include "remote/rigctl_server.h"

using velmora::RigctlServer;
using velmora::RigctlServerOptions;
using velmora::fake::FakeRemoteTarget;

class TestRigctlHamlib : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    m_rigctl = QStandardPaths::findExecutable(QStringLiteral("rigctl"));
    if (m_rigctl.isEmpty()) QSKIP("rigctl is missing (Debian's libhamlib-utils, in scripts/packages-test.txt)");
  }

  void rigctl_commands_data() {
    QTest::addColumn<int>("peak");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QByteArray>("error");  // rigctl's report of a refused command, in its output
    const QStringList none;
    QTest::newRow("get the frequency") << 512 << QStringList{"f"} << QByteArray("433100000\n") << none << QByteArray();
    QTest::newRow("set, then get") << 512 << QStringList{"F", "145500000", "f"} << QByteArray("145500000\n")
                                   << QStringList{"TuneTo 145500"} << QByteArray();
    QTest::newRow("set rounds to the kHz") << 512 << QStringList{"F", "145500600", "f"} << QByteArray("145501000\n")
                                           << QStringList{"TuneTo 145501"} << QByteArray();
    QTest::newRow("set outside the receiver") << 512 << QStringList{"F", "16777216000", "f"}
                                              << QByteArray("433100000\n") << none
                                              << QByteArray("set_freq: error");
    QTest::newRow("strength, half the hold level") << 512 << QStringList{"l", "STRENGTH"} << QByteArray("-6\n") << none << QByteArray();
    QTest::newRow("strength, full scale") << 32768 << QStringList{"l", "STRENGTH"} << QByteArray("30\n") << none << QByteArray();
    QTest::newRow("strength, silence") << 0 << QStringList{"l", "STRENGTH"} << QByteArray("-54\n") << none << QByteArray();
    QTest::newRow("hold level") << 512 << QStringList{"l", "SQL"} << QByteArray("0.031250\n") << none << QByteArray();
    QTest::newRow("set the hold level") << 512 << QStringList{"L", "SQL", "0.5", "l", "SQL"} << QByteArray("0.500000\n")
                                        << QStringList{"SetHoldLevel 16384"} << QByteArray();
    QTest::newRow("one step up") << 512 << QStringList{"G", "UP"} << QByteArray() << QStringList{"TuneStepUp"} << QByteArray();
    QTest::newRow("one step down") << 512 << QStringList{"G", "DOWN"} << QByteArray() << QStringList{"TuneStepDown"} << QByteArray();
    QTest::newRow("stop the search") << 512 << QStringList{"g", "STOP", "0"} << QByteArray() << QStringList{"StopSearch"} << QByteArray();
  }

  void rigctl_commands() {
    QFETCH(int, peak);
    QFETCH(QStringList, commands);
    QFETCH(QByteArray, output);
    QFETCH(QStringList, calls);
    QFETCH(QByteArray, error);
    FakeRemoteTarget target;
    target.peak = peak;
    RigctlServerOptions options;
    options.port = 0;
    RigctlServer server(target, options);
    QVERIFY(server.Start(nullptr, nullptr));

    QProcess rigctl;
    // -vv: hamlib's warnings, such as a \dump_state line it cannot read, go to stderr.
    rigctl.start(m_rigctl, QStringList{"-vv", "-m", "2", "-r", QStringLiteral("127.0.0.1:%1").arg(server.Port())} + commands);
    QSignalSpy finished(&rigctl, &QProcess::finished);
    QVERIFY(finished.wait(60000));
    const QByteArray errors = rigctl.readAllStandardError();
    const QByteArray printed = rigctl.readAllStandardOutput();
    QCOMPARE(rigctl.exitStatus(), QProcess::NormalExit);
    QVERIFY2(rigctl.exitCode() == 0, errors.constData());
    if (error.isEmpty()) {
      QCOMPARE(printed, "Opened rig model 2, 'NET rigctl'\n" + output);
    } else {
      // hamlib prints its own trace with the refusal, then goes on with the next command.
      QVERIFY2(printed.contains(error) && printed.contains("Invalid parameter"), printed.constData());
      QVERIFY2(printed.endsWith("\n" + output), printed.constData());
    }
    QCOMPARE(target.calls, calls);
    for (const char* complaint : {"unknown setting", "invalid dumpcaps", "Protocol error"}) {
      QVERIFY2(!errors.contains(complaint) && !printed.contains(complaint), (errors + printed).constData());
    }
    // rigctl said q on its way out.
    QTRY_COMPARE_WITH_TIMEOUT(target.clients, 0, 20000);
    QCOMPARE(target.clientCounts, (QList<int>{1, 0}));
  }

 private:
  QString m_rigctl;
};

QTEST_GUILESS_MAIN(TestRigctlHamlib)
#include "tst_rigctl_hamlib.moc"
