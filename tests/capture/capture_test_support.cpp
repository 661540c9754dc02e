// SPDX-License-Identifier: GPL-3.0-or-later

#include "capture_test_support.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QFile>
#include <QThread>

#include <csignal>
#include <cmath>
#include <numbers>

#include <sys/types.h>

namespace velmora::test {

// Gives the capture tests their signals, a sound server of their own and ways to measure what
// comes back. A test signal is written to a file and played by pacat into a sink; a Recording or
// HeardOn() captures samples, which PeakOf() and ToneHz() reduce to a number. LevelLog collects
// what is posted to it: writers change it under m_mutex and then notify m_arrived, on which the
// waiting methods sleep. PrivatePulseServer puts the server's address into this process's
// environment, so it has to exist before the clients that should use it.
void LevelLog::Post(void* context, int command) {
  auto* self = static_cast<LevelLog*>(context);
  {
    const std::lock_guard<std::mutex> guard(self->m_mutex);
    // The peak is copied at the moment of the post, so a later change of it does not alter this
    // entry.
    self->m_entries.push_back({std::chrono::steady_clock::now(), command, self->m_capture.peak.load()});
  }
  self->m_arrived.notify_all();
}

// `context` must be the LevelLog itself. Notices are counted apart from the entries, so they never
// satisfy WaitForCount().
void LevelLog::PostInputNotice(void* context) {
  auto* self = static_cast<LevelLog*>(context);
  {
    const std::lock_guard<std::mutex> guard(self->m_mutex);
    ++self->m_inputNotices;
  }
  self->m_arrived.notify_all();
}

int LevelLog::InputNotices() const {
  const std::lock_guard<std::mutex> guard(m_mutex);
  return m_inputNotices;
}

// Waiting does not use a notice up: once one has come, this returns true at once. False means the
// time ran out.
bool LevelLog::WaitForInputNotice(int timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return m_inputNotices > 0; });
}

std::size_t LevelLog::Count() const {
  const std::lock_guard<std::mutex> guard(m_mutex);
  return m_entries.size();
}

std::vector<LevelLog::Entry> LevelLog::Entries() const {
  const std::lock_guard<std::mutex> guard(m_mutex);
  return m_entries;
}

// Works on the copy from Entries(), which takes the mutex itself; holding m_mutex here as well
// would deadlock.
std::vector<int> LevelLog::Peaks() const {
  std::vector<int> peaks;
  for (const Entry& entry : Entries()) peaks.push_back(entry.peak);
  return peaks;
}

// `count` is the total logged so far, not the number still to come: with 3 entries present,
// waiting for 3 returns at once. To wait for new ones, add to Count().
bool LevelLog::WaitForCount(std::size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return m_entries.size() >= count; });
}

// At 48000 samples a second, 1000 Hz for 0.5 s gives 24000 samples, 48 to a period. `amplitude`
// must fit 16 bits, at most 32767.
std::vector<std::int16_t> Sine(int amplitude, int hz, double seconds) {
  const auto count = static_cast<std::size_t>(seconds * 48000);
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / 48000;
    samples[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
  }
  return samples;
}

std::vector<std::int16_t> Constant(std::int16_t value, double seconds) {
  return std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 48000), value);
}

SignalPlayer::SignalPlayer(const QString& sink, const std::vector<std::int16_t>& samples) {
  const QString path = m_dir.filePath("signal.raw");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(reinterpret_cast<const char*>(samples.data()),
             static_cast<qint64>(samples.size() * sizeof(std::int16_t)));
  // Closing flushes the file, so pacat finds the whole signal when it opens it.
  file.close();
  m_pacat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  m_pacat.start("pacat", {"--playback", "--device=" + sink, "--raw", "--format=s16le",
                          "--rate=48000", "--channels=1", "--latency-msec=20",
                          "--client-name=velmora-test-signal", path});
  // True once the process runs, which does not yet mean that the sink has received any sound.
  m_started = m_pacat.waitForStarted(5000);
}

// A signal still playing is cut off, and the wait reaps pacat before its QProcess is destroyed.
SignalPlayer::~SignalPlayer() {
  if (m_pacat.state() != QProcess::NotRunning) {
    m_pacat.kill();
    m_pacat.waitForFinished(5000);
  }
}

namespace {

QString PulseTestServerScript() {
  return qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/scripts/pulse-test-server.sh";
}

}  // namespace

// With kRunning the server is started here. Otherwise only the variables printed by the script's
// env command are taken over, and Start() can follow later.
PrivatePulseServer::PrivatePulseServer(Begin begin) {
  if (begin == Begin::kRunning) {
    Start();
    return;
  }
  QProcess env;
  env.start(PulseTestServerScript(), {"env", m_dir.path()});
  if (env.waitForFinished(10000) && env.exitCode() == 0) TakeEnvironment(env.readAllStandardOutput());
}

void PrivatePulseServer::TakeEnvironment(const QByteArray& lines) {
  for (const QByteArray& line : lines.split('\n')) {
    // Splits at the first equals sign, so a value may contain more of them: A=b=c sets A to b=c.
    // Lines without a name are skipped.
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) continue;
    qputenv(line.left(eq).constData(), line.mid(eq + 1));
    if (line.left(eq) == "PULSE_SERVER") m_address = QString::fromLocal8Bit(line.mid(eq + 1));
  }
}

bool PrivatePulseServer::Start() {
  // Cleared first, so that after a failed start Signal() refuses to send anything.
  m_started = false;
  QProcess start;
  start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  start.start(PulseTestServerScript(), {"start", m_dir.path()});
  if (!start.waitForFinished(30000) || start.exitCode() != 0) return false;
  TakeEnvironment(start.readAllStandardOutput());
  QFile pidFile(m_dir.filePath("server.pid"));
  if (!pidFile.open(QIODevice::ReadOnly)) return false;
  m_pid = pidFile.readAll().trimmed().toLongLong();
  // A pid file without a number reads as 0. It must not reach kill(), where 0 means this process's
  // own group.
  m_started = m_pid > 0;
  return m_started;
}

// Runs the stop command whether or not Start() succeeded, and waits for the script to end.
PrivatePulseServer::~PrivatePulseServer() {
  QProcess::execute(PulseTestServerScript(), {"stop", m_dir.path()});
}

bool PrivatePulseServer::Signal(int signal) {
  return m_started && ::kill(static_cast<pid_t>(m_pid), signal) == 0;
}
// A stopped process keeps its sockets open, so clients meet a server that does not answer rather
// than a lost connection.
bool PrivatePulseServer::Freeze() { return Signal(SIGSTOP); }
bool PrivatePulseServer::Thaw() { return Signal(SIGCONT); }
bool PrivatePulseServer::Kill() { return Signal(SIGKILL); }

int ThreadCount() { return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

int OpenFdCount() {
  // Without the System flag the listing would leave out descriptors such as sockets and pipes.
  return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool Recording::Start() {
  return source->Start(MakeCaptureFormat(), kBlockFrames, m_input, sink, report);
}

// Listening begins at the ring's current end, so audio recorded earlier is not played.
void Recording::Listen(const QString& output) { source->Listen({&ring, ring.End(), output.toStdString()}); }

std::vector<std::int16_t> Recording::Next(int settleMs, int ms) {
  // A new recording's first audio can be slow to come.
  if (!QTest::qWaitFor([this] { return ring.End() > 0; }, 5000)) return {};
  QTest::qWait(settleMs);
  const std::uint64_t from = ring.End();
  QTest::qWait(ms);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(ring.End() - from));
  // Read() may copy fewer samples than asked for; the rest is cut off so that its zeros are not
  // measured as silence.
  samples.resize(ring.Read(from, samples.data(), samples.size()).copied);
  return samples;
}

// Empty when the recording cannot start or brings no audio; PeakOf() and ToneHz() then both give
// 0.
std::vector<std::int16_t> HeardOn(int monitorInput, int settleMs, int ms) {
  Recording ear(monitorInput);
  if (!ear.Start()) return {};
  return ear.Next(settleMs, ms);
}

int PeakOf(const std::vector<std::int16_t>& samples) {
  int peak = 0;
  // Widened to int first, so that -32768 has a positive counterpart.
  for (const std::int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
  return peak;
}

// A 1000 Hz tone crosses every 48 samples, and 48000 / 48 gives 1000. Periods are whole samples,
// so 440 Hz comes out as 48000 / 109, about 440.4.
double ToneHz(const std::vector<std::int16_t>& samples) {
  // The median time between upward zero crossings of the loud parts: a gap or a jump in what
  // is heard (a machine too busy to keep the output fed) moves a few of them, not the median.
  std::vector<std::size_t> periods;
  std::size_t last = 0;
  bool seen = false;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (!(samples[i - 1] < 0 && samples[i] >= 0)) continue;
    // Drops intervals of 480 samples (10 ms) or more, so tones must lie above 100 Hz, and
    // crossings with a step of 8000 or more, which are taken for jumps.
    if (seen && i - last < 480 && std::abs(int{samples[i - 1]}) + std::abs(int{samples[i]}) < 8000) {
      periods.push_back(i - last);
    }
    last = i;
    seen = true;
  }
  // Fewer than ten periods are too few to trust, so 0 stands for no tone.
  if (periods.size() < 10) return 0;
  std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
  return 48000.0 / static_cast<double>(periods[periods.size() / 2]);
}

QString Pactl(const QStringList& arguments) {
  QProcess pactl;
  pactl.start("pactl", arguments);
  if (!pactl.waitForFinished(5000)) return {};
  return QString::fromUtf8(pactl.readAllStandardOutput());
}

// Gives the name of the sink this process's "Listening" stream plays on, "?" when the stream
// exists but its sink cannot be resolved, and an empty string when there is no such stream.
QString ListeningOutput() {
  const QString pid = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
  // Split into one block per stream, so that the process id, the media name and the sink number
  // are matched within the same stream.
  for (const QString& block : Pactl({"list", "sink-inputs"}).split("Sink Input #")) {
    if (!block.contains(pid) || !block.contains("media.name = \"Listening\"")) continue;
    const QRegularExpressionMatch sink = QRegularExpression("Sink: (\\d+)").match(block);
    if (!sink.hasMatch()) return "?";
    for (const QString& line : Pactl({"list", "short", "sinks"}).split('\n')) {
      if (line.section('\t', 0, 0) == sink.captured(1)) return line.section('\t', 1, 1);
    }
    return "?";
  }
  return {};
}

}  // namespace velmora::test
