// SPDX-License-Identifier: GPL-3.0-or-later

#include "e2e_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <signal.h>

#include <csignal>

// Runs one program under simreceiver out of a temporary folder and drives it through a local
// socket. WriteScenario and WriteSettings put their files there first, because Start launches the
// process that is to find them. Start then connects the socket, over which Request sends one line
// and blocks for one line of reply. The tuning waits don't use that socket: they poll the report
// log, so they see what reached the dongle rather than what the window shows.
E2eSession::E2eSession() {
  // A file, not a pipe: nobody has to drain it while the test waits.
  m_process.setProcessChannelMode(QProcess::MergedChannels);
  m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("output.txt")));
}

// The body runs before the members are destroyed, and m_dir, declared first, goes last, so
// output.txt can still be read here.
E2eSession::~E2eSession() {
  m_socket.abort();
  if (Running()) {
    m_process.terminate();  // simreceiver passes it on to the program
    if (!m_process.waitForFinished(5000)) {
      m_process.kill();
      m_process.waitForFinished(2000);
    }
  }
  // A sanitizer report from the program or the receiver would otherwise vanish with the folder.
  const QString output = Output();
  if (output.contains(QLatin1String("Sanitizer")) || output.contains(QLatin1String("runtime error")))
    qWarning("the program or the simulated receiver reported:\n%s", qPrintable(output));
}

// The file name is fixed, so a second call replaces the first scenario.
QString E2eSession::WriteScenario(const QString& text) {
  const QString path = m_dir.filePath(QStringLiteral("scenario.txt"));
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.toUtf8());
  return path;
}

QString E2eSession::SettingsPath() const {
  // The leading "config" must match the XDG_CONFIG_HOME that Start() sets, or the program would
  // look for its settings elsewhere.
  return m_dir.filePath(QStringLiteral("config/Local AppWizard-Generated Applications/velmora.conf"));
}

void E2eSession::WriteSettings(const QString& start, const QString& current, const QString& end,
                               const QString& step, const QString& moreSections) {
  QDir().mkpath(QFileInfo(SettingsPath()).absolutePath());
  QFile file(SettingsPath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  // The four-argument arg() replaces all places in one pass, so a "%2" inside a value stays as it
  // is. Text in `moreSections` without a section header of its own would still belong to [Data].
  file.write(QStringLiteral("[Data]\nFreqStart=%1\nFreqCurrent=%2\nFreqEnd=%3\nFreqStep=%4\n")
                 .arg(start, current, end, step)
                 .toUtf8() +
             moreSections.toUtf8() +
             // Benchmarks add search options here (e.g. "[Options]\nReceiverDelayMs=330\n").
             qEnvironmentVariable("VELMORA_E2E_SETTINGS_EXTRA").toUtf8());
}

bool E2eSession::Start(const QStringList& simOptions, const QStringList& programArgs,
                       bool waitForLevel) {
  const QString socketPath = m_dir.filePath(QStringLiteral("agent.sock"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_STATE_HOME"),
             m_stateFolder.isEmpty() ? m_dir.filePath(QStringLiteral("state")) : m_stateFolder);
  env.insert(QStringLiteral("VELMORA_AGENT_SOCKET"), socketPath);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  m_process.setProcessEnvironment(env);
  QStringList args = simOptions;
  // Benchmarks add receiver faults here (e.g. "--audio-delay 80") without a test of their own.
  args << qEnvironmentVariable("VELMORA_E2E_SIM_OPTIONS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Everything before "--" is for simreceiver; the program and its own arguments follow it.
  args << QStringLiteral("--log") << LogPath() << QStringLiteral("--preload")
       << QStringLiteral(VELMORA_E2E_AGENT) << QStringLiteral("--") << QStringLiteral(VELMORA_PROGRAM)
       << programArgs;
  m_process.start(QStringLiteral(VELMORA_SIMRECEIVER), args);
  if (!m_process.waitForStarted(5000)) {
    m_error = QStringLiteral("simreceiver did not start: ") + m_process.errorString();
    return false;
  }
  QElapsedTimer timer;
  timer.start();
  // Connecting and waiting for the window share this one 20 s budget.
  while (timer.elapsed() < 20000) {
    if (!Running()) {
      m_error = QStringLiteral("the program ended before its window was up:\n") + Output();
      return false;
    }
    m_socket.connectToServer(socketPath);
    if (m_socket.waitForConnected(200)) {
      // Connected: the agent runs. Wait for the window, then for the first measured block on
      // the level bar (a new recording on a fresh sound server can take a second or two).
      bool shown = false;
      while (timer.elapsed() < 20000) {
        // Once seen, the window is not asked about again; later rounds only read the level.
        shown = shown || Request(QStringLiteral("visible IDC_FREQ_START")) == QLatin1String("1");
        if (shown && (!waitForLevel || Text(QStringLiteral("IDC_LEVEL")) != QLatin1String("0")))
          return true;
        QThread::msleep(10);
      }
      m_error = shown ? QStringLiteral("no level reached the window:\n") + Output()
                      : QStringLiteral("the window did not come up:\n") + Output();
      return false;
    }
    // Puts the socket back to unconnected, so that the next round can call connectToServer()
    // again.
    m_socket.abort();
    QThread::msleep(50);
  }
  m_error = QStringLiteral("the agent did not answer:\n") + Output();
  return false;
}

QString E2eSession::Request(const QString& line) {
  if (m_socket.state() != QLocalSocket::ConnectedState) return QStringLiteral("error not connected");
  m_socket.write(line.toUtf8() + '\n');
  m_socket.flush();
  QElapsedTimer timer;
  timer.start();
  // A reply can arrive in pieces, so only a whole line counts. A 1 s wait that runs out on a live
  // connection just goes round again, until 10 s have passed.
  while (!m_socket.canReadLine()) {
    if (timer.elapsed() > 10000 || m_socket.state() != QLocalSocket::ConnectedState ||
        (!m_socket.waitForReadyRead(1000) && m_socket.state() != QLocalSocket::ConnectedState))
      return QStringLiteral("error no reply");
  }
  const QString reply = QString::fromUtf8(m_socket.readLine()).trimmed();
  // "ok 1" becomes "1", and a bare "ok" becomes the empty string that Click(), Key() and the like
  // take as success.
  if (reply == QLatin1String("ok")) return QString();
  if (reply.startsWith(QLatin1String("ok "))) return reply.mid(3);
  return reply;
}

bool E2eSession::WaitForTunings(int count, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  // The count covers the whole log: after 30 tunings, waiting for 20 more takes a `count` of 50.
  while (Tuned().size() < count) {
    if (timer.elapsed() > timeoutMs) return false;
    QThread::msleep(10);
  }
  return true;
}

int E2eSession::WaitForHold(int quietMs, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  // No size equals -1, so the first pass always starts the quiet time afresh. An empty log never
  // counts as a hold.
  qsizetype seen = -1;
  QElapsedTimer sinceChange;
  sinceChange.start();
  while (timer.elapsed() < timeoutMs) {
    const QVector<int> tuned = Tuned();
    if (tuned.size() != seen) {
      seen = tuned.size();
      sinceChange.restart();
    } else if (!tuned.isEmpty() && sinceChange.elapsed() >= quietMs) {
      return tuned.back();
    }
    QThread::msleep(10);
  }
  return -1;
}

int E2eSession::WaitForExit(int timeoutMs) {
  // waitForFinished() also returns false for a process that has already ended, hence the check of
  // Running() first.
  if (Running() && !m_process.waitForFinished(timeoutMs)) return -1;
  // Any crash gives 128 + 9 = 137, whichever signal caused it.
  return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : 128 + SIGKILL;
}

void E2eSession::SignalReceiver(int signal) {
  // Without a process the id is 0, and kill() with 0 would signal the test's own process group.
  if (Running()) ::kill(static_cast<pid_t>(m_process.processId()), signal);
}

// Reads the file afresh, so during a run it gives what has been written so far.
QString E2eSession::Output() const {
  QFile file(m_dir.filePath(QStringLiteral("output.txt")));
  return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
