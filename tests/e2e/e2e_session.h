// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// One run of the real program for an end-to-end test: velmora inside the simulated receiver
// (fake dongles, audio that follows the tuning) with the automation agent preloaded, a profile
// of its own, and a line to the agent for driving the window as a user would.
//
// Needs the environment of the PulseAudio test server and a display (Xvfb); the paths of
// simreceiver, velmora and the agent come from the build (see CMakeLists.txt).

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "report_log_reader.h"

class E2eSession {
 public:
  E2eSession();
  ~E2eSession();  // ends the program if it still runs
  E2eSession(const E2eSession&) = delete;
  E2eSession& operator=(const E2eSession&) = delete;

  // Writes a scenario file into the session's folder; returns its path for --scenario.
  QString WriteScenario(const QString& text);
  // Stores a settings file before the start, as a previous run would have left it.
  // `moreSections` is appended to the file as it stands ("[Options]\nHoldLevel=5000\n").
  void WriteSettings(const QString& start, const QString& current, const QString& end,
                     const QString& step, const QString& moreSections = QString());

  // Where the program keeps its state ($XDG_STATE_HOME: the kept hits); a folder of the
  // session's own unless set before Start(), so a test never touches the user's.
  void SetStateFolder(const QString& folder) { m_stateFolder = folder; }

  // Starts simreceiver with `simOptions` and velmora with `programArgs`, and waits until the
  // window is up and the level bar shows the first measured block (so the scenario needs some
  // noise). False (with Error()) when that fails within ~20 s. VELMORA_E2E_SIM_OPTIONS in the
  // environment adds further simreceiver options (for benchmarks).
  // With `waitForLevel` false it waits only for the window (for a program whose sound server
  // is not there yet, or gives only silence).
  bool Start(const QStringList& simOptions, const QStringList& programArgs = {},
             bool waitForLevel = true);

  // One request to the agent; the reply without its "ok " ("error ..." is returned whole).
  QString Request(const QString& line);
  bool Click(const QString& name) { return Request(QStringLiteral("click ") + name) == QString(); }
  bool Trigger(const QString& action) { return Request(QStringLiteral("trigger ") + action) == QString(); }
  bool Key(const QString& name, const QString& key) {
    return Request(QStringLiteral("key %1 %2").arg(name, key)) == QString();
  }
  bool SetText(const QString& name, const QString& text) {
    return Request(QStringLiteral("settext %1 %2").arg(name, text)) == QString();
  }
  QString Text(const QString& name) { return Request(QStringLiteral("text ") + name); }

  QVector<LoggedReport> Reports() const { return ReadReportLog(LogPath()); }
  QVector<int> Tuned(int dongle = 0) const { return TunedFrequencies(Reports(), dongle); }
  // Waits until dongle 0 has received `count` set-frequency reports in all; false on timeout.
  bool WaitForTunings(int count, int timeoutMs);
  // Waits until the tuning settles: no report for `quietMs`. Returns the frequency it settled
  // on, or -1 when it never settled within `timeoutMs`.
  int WaitForHold(int quietMs, int timeoutMs);

  // Waits for the program (and simreceiver) to end; its exit status, or -1 on timeout.
  int WaitForExit(int timeoutMs);
  bool Running() const { return m_process.state() != QProcess::NotRunning; }
  // Sends `signal` to the simulated receiver (SIGUSR1 unplugs dongle 0, SIGUSR2 plugs it back).
  void SignalReceiver(int signal);

  QString LogPath() const { return m_dir.filePath(QStringLiteral("reports.log")); }
  // Written by the agent once the program's main() has returned: the threads still running
  // then, one name per line. Absent when the program ended with _exit (or has not ended).
  QString ThreadsAfterMainPath() const { return m_dir.filePath(QStringLiteral("agent.sock.threads")); }
  QString SettingsPath() const;
  QString Error() const { return m_error; }
  // What the simulated receiver and the program wrote to stdout and stderr.
  QString Output() const;

 private:
  QTemporaryDir m_dir;
  QProcess m_process;
  QLocalSocket m_socket;
  QString m_error;
  QString m_stateFolder;
};
