// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Helpers for the capture tests that record from a real PulseAudio server.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "capture/capture.h"

namespace velmora::test {

// Collects the level notifications: each one with the peak the capture held when it came.
// Stops the capture when it goes, so no notification can reach a log that is gone.
class LevelLog {
 public:
  struct Entry {
    std::chrono::steady_clock::time_point when;
    int command;
    int peak;
  };

  explicit LevelLog(CaptureState& capture) : m_capture(capture) {}
  ~LevelLog() { StopCapture(m_capture); }
  LevelLog(const LevelLog&) = delete;
  LevelLog& operator=(const LevelLog&) = delete;

  LevelNotifyTarget Target() { return {&LevelLog::Post, this}; }
  // The notice that the chosen input is known; counted apart from the levels.
  InputNoticeTarget InputTarget() { return {&LevelLog::PostInputNotice, this}; }
  int InputNotices() const;
  // Waits until the notice has come; false after `timeoutMs`.
  bool WaitForInputNotice(int timeoutMs) const;

  std::size_t Count() const;
  std::vector<Entry> Entries() const;
  std::vector<int> Peaks() const;
  // Waits until at least `count` notifications have come; false after `timeoutMs`.
  bool WaitForCount(std::size_t count, int timeoutMs) const;

 private:
  static void Post(void* context, int command);
  static void PostInputNotice(void* context);

  CaptureState& m_capture;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_arrived;
  std::vector<Entry> m_entries;
  int m_inputNotices = 0;
};

// Mono 16-bit samples at 48000 Hz.
std::vector<std::int16_t> Sine(int amplitude, int hz, double seconds);
std::vector<std::int16_t> Constant(std::int16_t value, double seconds);

// Plays samples into a sink of the server named by the environment, through pacat.
class SignalPlayer {
 public:
  SignalPlayer(const QString& sink, const std::vector<std::int16_t>& samples);
  ~SignalPlayer();
  bool Started() const { return m_started; }

 private:
  QTemporaryDir m_dir;
  QProcess m_pacat;
  bool m_started = false;
};

// A server of the test's own (scripts/pulse-test-server.sh), which the test may freeze, kill
// or start again on the same socket without disturbing the shared one. Points this process's
// environment at it, started or not.
class PrivatePulseServer {
 public:
  enum class Begin { kRunning, kNotYet };
  explicit PrivatePulseServer(Begin begin = Begin::kRunning);
  ~PrivatePulseServer();  // stops it, frozen or not
  // Starts it (again, after Kill, on the same socket with the same inputs); true once it answers.
  bool Start();
  bool Started() const { return m_started; }
  bool Freeze();  // SIGSTOP
  bool Thaw();    // SIGCONT
  bool Kill();    // SIGKILL
  // The server's address, as PULSE_SERVER takes it.
  QString Address() const { return m_address; }

 private:
  bool Signal(int signal);
  void TakeEnvironment(const QByteArray& lines);
  QTemporaryDir m_dir;
  QString m_address;
  qint64 m_pid = 0;
  bool m_started = false;
};

// What this process holds, from /proc/self.
int ThreadCount();
int OpenFdCount();

// Milliseconds since `start`.
double MsSince(std::chrono::steady_clock::time_point start);

}  // namespace velmora::test
