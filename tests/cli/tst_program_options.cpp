// SPDX-License-Identifier: GPL-3.0-or-later
// The installed program itself answers --help, --version and --list-inputs with no display at
// all: no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM; without those options and without a
// display it says in one line that it needs one and ends with status 1, while a window system
// chosen with QT_QPA_PLATFORM is used. Runs with no sound server reachable.
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Starts the built program as a separate process in a controlled environment and judges it by its
// exit status and what it prints. WithoutDisplay gives each test the same base, the system
// environment minus the display variables, to which a test may add its own settings. Two tests are
// driven by data rows and expect the program to end by itself. The last one opens a real window
// offscreen and works it through AgentRequest, which needs the agent's socket to be connected
// first.
QProcessEnvironment WithoutDisplay() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  return environment;
}

// One request to the automation agent preloaded into the program; its reply line.
QString AgentRequest(QLocalSocket& socket, const QByteArray& line) {
  socket.write(line + '\n');
  socket.flush();
  // Waits at most 100 times 100 ms, about 10 seconds, for a whole line. If none comes, the reply
  // is empty or incomplete and the caller's comparison fails instead of hanging.
  for (int i = 0; i < 100 && !socket.canReadLine(); ++i) socket.waitForReadyRead(100);
  return QString::fromUtf8(socket.readLine()).trimmed();
}

}  // namespace

class ProgramOptionsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The expected texts are beginnings, so rows need not spell out the full help. An empty one
  // means that the stream must stay empty.
  void program_answersWithoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<QString>("expectedOutputStart");
    QTest::addColumn<QString>("expectedErrorStart");

    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QStringLiteral("velmora 1.0.0.1\n") << QString();
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                            << QStringLiteral("Usage: velmora") << QString();
    QTest::newRow("--help after an input choice")
        << QStringList{QStringLiteral("/s3"), QStringLiteral("--help")} << 0
        << QStringLiteral("Usage: velmora") << QString();
    QTest::newRow("a wrong remote-control port starts nothing")
        << QStringList{QStringLiteral("--rigctl=0")} << 2 << QString()
        << QStringLiteral("velmora: --rigctl=0: the port must be a number from 1 to 65535\n");
    // Refused before anything starts: no window, no display needed.
    QTest::newRow("--hits without a file")
        << QStringList{QStringLiteral("/s1"), QStringLiteral("--hits")} << 2 << QString()
        << QStringLiteral("velmora: --hits needs a file name (--hits FILE or --hits=FILE)\n");
    QTest::newRow("--hits= without a file")
        << QStringList{QStringLiteral("--hits=")} << 2 << QString()
        << QStringLiteral("velmora: --hits needs a file name (--hits FILE or --hits=FILE)\n");
    QTest::newRow("--list-inputs with no sound server")
        << QStringList{QStringLiteral("--list-inputs")} << 1 << QString()
        << QStringLiteral("velmora: the sound server cannot be reached");
  }
  void program_answersWithoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, expectedStatus);
    QFETCH(QString, expectedOutputStart);
    QFETCH(QString, expectedErrorStart);

    // With the variable unset the path is empty and the next check fails before anything is
    // started.
    const QString program = qEnvironmentVariable("VELMORA_EXECUTABLE");
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

    QProcess process;
    process.setProcessEnvironment(WithoutDisplay());
    process.start(program, arguments);
    QVERIFY(process.waitForStarted());
    // A program that tried to open its window would hang here or fail for want of a display.
    const bool finished = process.waitForFinished(15000);
    // Killed before the check, because a failing QVERIFY2 returns from the test at once.
    if (!finished) process.kill();
    QVERIFY2(finished, "the program did not end by itself");

    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // QVERIFY2 is used so that a wrong status shows the program's error output.
    QVERIFY2(process.exitCode() == expectedStatus, qPrintable(error));
    QVERIFY2(output.startsWith(expectedOutputStart), qPrintable(output));
    // Any text starts with an empty string, so the check above proves nothing for such a row; this
    // one demands no output at all.
    if (expectedOutputStart.isEmpty()) QCOMPARE(output, QString());
    QVERIFY2(error.startsWith(expectedErrorStart), qPrintable(error));
    if (expectedErrorStart.isEmpty()) QCOMPARE(error, QString());
  }

  // Each row lists NAME=value settings to put back after the display variables are removed, and
  // the reason expected in the message.
  void window_withoutDisplay_saysOneIsNeeded_andEndsWithStatus1_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("why");
    QTest::newRow("no display at all") << QStringList{} << QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    QTest::newRow("DISPLAY naming no server")
        << QStringList{QStringLiteral("DISPLAY=:4999")} << QStringLiteral("no X server answers at DISPLAY=\":4999\"");
    QTest::newRow("WAYLAND_DISPLAY naming no compositor")
        << QStringList{QStringLiteral("WAYLAND_DISPLAY=velmora-no-compositor"), QStringLiteral("XDG_SESSION_TYPE=wayland")}
        << QStringLiteral("no Wayland compositor answers at WAYLAND_DISPLAY=\"velmora-no-compositor\"");
    QTest::newRow("X chosen by QT_QPA_PLATFORM, no DISPLAY")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")}
        << QStringLiteral("the window system \"xcb\" that QT_QPA_PLATFORM names cannot be opened");
  }

  void window_withoutDisplay_saysOneIsNeeded_andEndsWithStatus1() {
    QFETCH(QStringList, environment);
    QFETCH(QString, why);
    QProcessEnvironment env = WithoutDisplay();
    // Split at the first '=' only: "DISPLAY=:4999" gives the name DISPLAY and the value ":4999",
    // and any later '=' would stay in the value.
    for (const QString& setting : environment)
      env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    QProcess process;
    process.setProcessEnvironment(env);
    // An input choice alone is not an informational option, so the program goes on to the point
    // where it needs a window.
    process.start(qEnvironmentVariable("VELMORA_EXECUTABLE"), {QStringLiteral("/s1")});
    QVERIFY(process.waitForStarted());
    const bool finished = process.waitForFinished(15000);
    if (!finished) process.kill();
    QVERIFY2(finished, "the program did not end by itself");

    const QString error = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 1, qPrintable(error));
    // The whole error output is compared, so an extra line from any library would fail the test
    // too.
    QCOMPARE(error, QStringLiteral("velmora: a display is needed to open the window (%1); --help, --version "
                                   "and --list-inputs work without one\n").arg(why));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
  }

  void window_withoutDisplay_opensOnTheWindowSystemChosenByQtQpaPlatform() {
    QTemporaryDir dir;
    QProcessEnvironment env = WithoutDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The directory is declared before the process and so destroyed after it; the socket path
    // stays valid while the program runs.
    const QString socketPath = dir.filePath(QStringLiteral("agent.sock"));
    env.insert(QStringLiteral("VELMORA_AGENT_SOCKET"), socketPath);
    // The agent starts only when it is preloaded and VELMORA_AGENT_SOCKET is not empty, so both
    // settings are needed.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELMORA_E2E_AGENT));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("VELMORA_EXECUTABLE"), {});
    QVERIFY(process.waitForStarted());

    QLocalSocket agent;
    // The agent listens only once the application object starts up, so early attempts may fail. Up
    // to 200 are made, ending sooner if the program exits; abort() resets the socket for the next
    // one.
    for (int i = 0; i < 200 && process.state() == QProcess::Running; ++i) {
      agent.connectToServer(socketPath);
      if (agent.waitForConnected(100)) break;
      agent.abort();
      QTest::qWait(50);
    }
    QVERIFY2(agent.state() == QLocalSocket::ConnectedState, process.readAllStandardError().constData());
    bool shown = false;
    // The agent answers "ok 0" both for a hidden widget and for one that does not exist yet, so
    // polling covers the whole start-up.
    for (int i = 0; i < 200 && !shown; ++i) {
      shown = AgentRequest(agent, "visible IDC_FREQ_START") == QLatin1String("ok 1");
      if (!shown) QTest::qWait(50);
    }
    QVERIFY(shown);
    // The "ok" only says that the request was accepted: the agent sends the key after replying,
    // which is why the exit is awaited separately.
    QCOMPARE(AgentRequest(agent, "key - Escape"), QStringLiteral("ok"));
    const bool finished = process.waitForFinished(15000);
    if (!finished) process.kill();
    QVERIFY2(finished, "the window did not end on Esc");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(!error.contains(QLatin1String("display is needed")), qPrintable(error));
  }
};

// Creates a QCoreApplication, which gives qWait and the socket their event handling without the
// test itself needing a display.
QTEST_GUILESS_MAIN(ProgramOptionsTest)
#include "tst_program_options.moc"
