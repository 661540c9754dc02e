// SPDX-License-Identifier: GPL-3.0-or-later
// Remote control end to end: the real program with --rigctl=PORT in the simulated receiver,
// driven by hamlib's own client (Debian's `rigctl -m 2`) as other radio programs drive it. What
// the dongle received is read from the simulated receiver's report log, what the window shows
// through the automation agent. "g VFO 0" goes over a plain socket: Debian's rigctl refuses to
// send it itself (its network backend lists no scan operations).
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "e2e_session.h"
#include "test_files.h"

namespace {

using velmora::test::WriteFile;

// One loud channel, always on, in a quiet range.
constexpr int kStart = 433000;
constexpr int kChannel = 433050;
constexpr int kQuiet = 433010;
constexpr int kEnd = 433200;
const QString kOneChannel = QStringLiteral("noise 300\nchannel 433050 level 16000\n");

QString S(int value) { return QString::number(value); }

// A port nobody listens on now (the kernel's choice, given back at once).
quint16 FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

struct RigctlRun {
  int status = -1;
  QString output;  // stdout and stderr
};

}  // namespace

class TestE2eRemote : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void remoteTuning_tunesTheReceiver_showsInTheWindow_andIsSaved();
  void strength_followsTheSimulatedChannel();
  void remoteSearch_startsAndStops_andTheStatusLineSaysAClientIsThere();
  void remoteListSearch_goesThroughTheChosenList();

 private:
  // Starts the program on the demo range with --rigctl on a free port.
  bool StartProgram(E2eSession& session, const QString& scenario, int step = 1);
  RigctlRun Rigctl(const QStringList& commands);
  // One line to the server on a plain connection, and its answer line.
  QByteArray Raw(QTcpSocket& socket, const QByteArray& line);

  QString m_rigctl;
  quint16 m_port = 0;
};

void TestE2eRemote::initTestCase() {
  m_rigctl = QStandardPaths::findExecutable(QStringLiteral("rigctl"));
  if (m_rigctl.isEmpty()) QSKIP("rigctl is missing (Debian's libhamlib-utils, in scripts/packages-test.txt)");
}

bool TestE2eRemote::StartProgram(E2eSession& session, const QString& scenario, int step) {
  m_port = FreePort();
  session.WriteSettings(S(kStart), S(kStart), S(kEnd), S(step));
  return session.Start({QStringLiteral("--scenario"), session.WriteScenario(scenario)},
                       {QStringLiteral("--rigctl=%1").arg(m_port)});
}

RigctlRun TestE2eRemote::Rigctl(const QStringList& commands) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(m_rigctl, QStringList{QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"),
                                      QStringLiteral("127.0.0.1:%1").arg(m_port)} + commands);
  RigctlRun run;
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
    run.output = QStringLiteral("rigctl did not end");
    return run;
  }
  run.status = process.exitCode();
  run.output = QString::fromUtf8(process.readAll());
  return run;
}

QByteArray TestE2eRemote::Raw(QTcpSocket& socket, const QByteArray& line) {
  socket.write(line + '\n');
  for (int i = 0; i < 100 && !socket.canReadLine(); ++i) socket.waitForReadyRead(100);
  return socket.readLine().trimmed();
}

void TestE2eRemote::remoteTuning_tunesTheReceiver_showsInTheWindow_andIsSaved() {
  E2eSession session;
  QVERIFY2(StartProgram(session, kOneChannel), qPrintable(session.Error()));

  // A running search: the remote tuning stops it where the client said.
  QVERIFY(session.Click(QStringLiteral("IDC_SEARCH_UP")));
  QVERIFY(session.WaitForTunings(3, 10000));
  RigctlRun run = Rigctl({QStringLiteral("F"), QStringLiteral("433120000")});
  QVERIFY2(run.status == 0 && run.output.isEmpty(), qPrintable(run.output));
  QCOMPARE(session.WaitForHold(600, 10000), 433120);
  QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_DISPLAY")), QStringLiteral("433120"));
  QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_CURRENT")), QStringLiteral("433120"));
  run = Rigctl({QStringLiteral("f")});
  QCOMPARE(run.output, QStringLiteral("433120000\n"));

  // One step each way from there, in the step the fields gave (1 kHz); Hz round to the kHz.
  // One rigctl each: within one run hamlib answers f from its own cache after G.
  const QVector<QPair<QStringList, QString>> steps{
      {{QStringLiteral("G"), QStringLiteral("UP")}, QStringLiteral("433121")},
      {{QStringLiteral("G"), QStringLiteral("DOWN")}, QStringLiteral("433120")},
      {{QStringLiteral("G"), QStringLiteral("DOWN")}, QStringLiteral("433119")},
      {{QStringLiteral("F"), QStringLiteral("433100600")}, QStringLiteral("433101")}};
  for (const auto& [commands, shown] : steps) {
    run = Rigctl(commands);
    QVERIFY2(run.status == 0 && run.output.isEmpty(), qPrintable(run.output));
    QCOMPARE(Rigctl({QStringLiteral("f")}).output, shown + QStringLiteral("000\n"));
    QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_DISPLAY")), shown);
  }
  QVERIFY(session.WaitForHold(300, 10000) > 0);
  QCOMPARE(session.Tuned().mid(session.Tuned().size() - 4),
           (QVector<int>{433121, 433120, 433119, 433101}));

  // Outside the receiver's range: refused, nothing sent, the window as it was.
  const qsizetype tunings = session.Tuned().size();
  run = Rigctl({QStringLiteral("F"), QStringLiteral("16777216000"), QStringLiteral("f")});
  QVERIFY2(run.output.contains(QLatin1String("set_freq: error")), qPrintable(run.output));
  QVERIFY2(run.output.endsWith(QLatin1String("433101000\n")), qPrintable(run.output));
  QTest::qWait(300);
  QCOMPARE(session.Tuned().size(), tunings);
  QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_CURRENT")), QStringLiteral("433101"));

  // The hold level from afar takes effect and is kept with the options.
  run = Rigctl({QStringLiteral("L"), QStringLiteral("SQL"), QStringLiteral("0.25"), QStringLiteral("l"),
                QStringLiteral("SQL")});
  QCOMPARE(run.output, QStringLiteral("0.250000\n"));

  QVERIFY(session.Key(QStringLiteral("IDC_FREQ_START"), QStringLiteral("Escape")));
  QCOMPARE(session.WaitForExit(10000), 0);
  QSettings saved(session.SettingsPath(), QSettings::IniFormat);
  QCOMPARE(saved.value(QStringLiteral("Data/FreqCurrent")).toString(), QStringLiteral("433101"));
  QCOMPARE(saved.value(QStringLiteral("Options/HoldLevel")).toString(), QStringLiteral("8192"));
  QCOMPARE(saved.value(QStringLiteral("Options/RemoteControl")).toString(), QStringLiteral("0"));
}

void TestE2eRemote::strength_followsTheSimulatedChannel() {
  E2eSession session;
  QVERIFY2(StartProgram(session, kOneChannel), qPrintable(session.Error()));
  // 16000 against the hold level 1024 is about 24 dB; the noise (300) about -11 dB.
  const auto strengthAt = [&](int kHz) {
    Rigctl({QStringLiteral("F"), S(kHz * 1000)});
    // Blocks recorded before the tuning reached the receiver still show the old level.
    QTest::qWait(500);
    const RigctlRun run = Rigctl({QStringLiteral("l"), QStringLiteral("STRENGTH")});
    bool ok = false;
    const int strength = run.output.trimmed().toInt(&ok);
    return ok ? strength : -1000;
  };
  for (int round = 0; round < 2; ++round) {
    const int loud = strengthAt(kChannel);
    QVERIFY2(loud >= 18 && loud <= 30, qPrintable(QStringLiteral("on the channel: %1 dB").arg(loud)));
    const int quiet = strengthAt(kQuiet);
    QVERIFY2(quiet >= -20 && quiet <= -3, qPrintable(QStringLiteral("off the channel: %1 dB").arg(quiet)));
  }
}

void TestE2eRemote::remoteSearch_startsAndStops_andTheStatusLineSaysAClientIsThere() {
  E2eSession session;
  QVERIFY2(StartProgram(session, QStringLiteral("noise 300\n"), 5), qPrintable(session.Error()));
  QCOMPARE(session.Text(QStringLiteral("IDC_STATUS")), QStringLiteral("Sound input: default"));

  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, m_port);
  QVERIFY(client.waitForConnected(5000));
  QVERIFY(QTest::qWaitFor([&] {
    return session.Text(QStringLiteral("IDC_STATUS")) == QStringLiteral("Sound input: default \u00b7 remote control");
  }, 10000));

  // "g VFO 0" is ">>": from "Current:" upward, one step per quiet block.
  const qsizetype before = session.Tuned().size();
  QCOMPARE(Raw(client, "g VFO 0"), QByteArray("RPRT 0"));
  QVERIFY(session.WaitForTunings(int(before) + 6, 10000));
  const QVector<int> searched = session.Tuned().mid(before);
  for (qsizetype i = 0; i < searched.size(); ++i) QCOMPARE(searched[i], kStart + 5 * int(i));
  // No channel list to search yet.
  QCOMPARE(Raw(client, "g MEM 0"), QByteArray("RPRT -11"));

  // hamlib's client stops it, while the first client is still connected.
  const RigctlRun run = Rigctl({QStringLiteral("g"), QStringLiteral("STOP"), QStringLiteral("0")});
  QVERIFY2(run.status == 0 && run.output.isEmpty(), qPrintable(run.output));
  const int stoppedAt = session.WaitForHold(600, 10000);
  QVERIFY(stoppedAt > kStart);
  QCOMPARE(session.Text(QStringLiteral("IDC_FREQ_CURRENT")), S(stoppedAt));
  QCOMPARE(Raw(client, "f"), QByteArray::number(qint64(stoppedAt) * 1000));

  QCOMPARE(Raw(client, "q"), QByteArray("RPRT 0"));
  QVERIFY(QTest::qWaitFor([&] {
    return session.Text(QStringLiteral("IDC_STATUS")) == QStringLiteral("Sound input: default");
  }, 10000));
  QVERIFY(session.Key(QStringLiteral("IDC_FREQ_START"), QStringLiteral("Escape")));
  QCOMPARE(session.WaitForExit(10000), 0);
}

QTEST_GUILESS_MAIN(TestE2eRemote)
// "g MEM 0" with --channels: the search goes through the list's enabled channels, as ">>" would.
void TestE2eRemote::remoteListSearch_goesThroughTheChosenList() {
  QTemporaryDir folder;
  const QString list = folder.filePath(QStringLiteral("remote.csv"));
  QVERIFY(WriteFile(list, "frequency_khz,name,enabled,group\n433060,B,1,\n433000,A,1,\n433120,Off,0,\n"));
  E2eSession session;
  m_port = FreePort();
  session.WriteSettings(S(kStart), S(kStart), S(kEnd), S(5));
  QVERIFY2(session.Start({QStringLiteral("--scenario"), session.WriteScenario(QStringLiteral("noise 300\n"))},
                         {QStringLiteral("--rigctl=%1").arg(m_port), QStringLiteral("--channels=") + list}),
           qPrintable(session.Error()));
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, m_port);
  QVERIFY(client.waitForConnected(5000));
  // The list is read on the session's worker; until then there is nothing to search.
  QVERIFY(QTest::qWaitFor([&] { return Raw(client, "g MEM 0") == QByteArray("RPRT 0"); }, 10000));
  QVERIFY(session.WaitForTunings(6, 10000));
  QCOMPARE(Raw(client, "g STOP 0"), QByteArray("RPRT 0"));
  const QVector<int> tuned = session.Tuned();
  for (const int f : tuned) QVERIFY2(f == 433060 || f == 433000, qPrintable(S(f)));
  for (qsizetype i = 1; i < tuned.size(); ++i) QVERIFY(tuned[i] != tuned[i - 1]);
}

#include "tst_e2e_remote.moc"
