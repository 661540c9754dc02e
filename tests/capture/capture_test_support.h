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
#include "capture/capture_source.h"
#include "samples/sample_ring.h"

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

// What the capture does with the recorded stream, as far as listening needs: every sample
// into the ring, on the source's thread.
class RingSink final : public ChunkSink {
 public:
  explicit RingSink(SampleRing& ring) : m_ring(ring) {}
  void OnChunk(const void* data, std::size_t bytes, std::int64_t) noexcept override {
    m_ring.Write(static_cast<const std::int16_t*>(data), bytes / 2);
  }
  void OnHole(std::size_t, std::int64_t) noexcept override {}
  void OnRestart() noexcept override {}

 private:
  SampleRing& m_ring;
};

class NoInputReport final : public InputReport {
 public:
  void OnInputFound(const char*) noexcept override {}
  void OnInputMissing() noexcept override {}
};

// A recording of one input (the default unless numbered) into a ring, as the capture keeps
// it, through the real libpulse source.
struct Recording {
  explicit Recording(int input = kDefaultInputDevice) : m_input(input) {}
  ~Recording() { source->Stop(); }
  bool Start();
  // Listens on `output` from the newest sample on.
  void Listen(const QString& output);
  // What it records over the next `ms` milliseconds, after its first audio and `settleMs`;
  // empty when no audio comes within 5 s.
  std::vector<std::int16_t> Next(int settleMs, int ms);

  SampleRing ring{48000 * 4};
  RingSink sink{ring};
  NoInputReport report;
  std::unique_ptr<CaptureSource> source = MakePulseCaptureSource();

 private:
  int m_input;
};

// What is played to an output of the test server, heard through its monitor: the input
// remapped from it (velmora_b's is input 1, velmora_c's input 2).
std::vector<std::int16_t> HeardOn(int monitorInput, int settleMs, int ms);
int PeakOf(const std::vector<std::int16_t>& samples);
// The frequency of the tone the samples carry, from the median of its periods; 0 for none.
double ToneHz(const std::vector<std::int16_t>& samples);

// pactl's standard output; empty when it does not end within 5 s.
QString Pactl(const QStringList& arguments);
// The output this process's listening stream plays to; empty when there is none.
QString ListeningOutput();

// What this process holds, from /proc/self.
int ThreadCount();
int OpenFdCount();

// Milliseconds since `start`.
double MsSince(std::chrono::steady_clock::time_point start);

}  // namespace velmora::test
