// SPDX-License-Identifier: GPL-3.0-or-later

#include "level_recorder.h"

#include "pulse_client.h"

#include <pulse/pulseaudio.h>

#include <cstdlib>
#include <thread>

// Captures one source as 48 kHz mono samples and dates the first moment its level crosses a
// threshold. Start connects the context and then the stream, whose read callback passes through
// OnRead into Read on the main loop's thread. Read scans the fragments and hands its findings over
// in atomics, which WaitForCrossing polls from the caller's thread. A crossing or a timeout
// disarms the recorder, so each wait needs its own Arm first.
LevelRecorder::~LevelRecorder() { Stop(); }

void LevelRecorder::OnRead(pa_stream* stream, std::size_t, void* self) {
  static_cast<LevelRecorder*>(self)->Read(stream);
}

void LevelRecorder::Read(pa_stream* stream) noexcept {
  const void* data = nullptr;
  std::size_t bytes = 0;
  while (pa_stream_readable_size(stream) > 0) {
    // Zero bytes means nothing is buffered, so there is nothing to drop. Null data with a length
    // is a hole: the scan is skipped, yet the fragment must still be dropped for the next peek to
    // move on.
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
    const auto arrival = Clock::now();
    const std::size_t count = bytes / 2;
    std::int32_t peak = 0;
    for (std::size_t i = 0; data != nullptr && i < count; ++i) {
      // Widened before abs, so -32768 becomes 32768, which 16 bits cannot hold.
      const std::int32_t value = std::abs(static_cast<std::int32_t>(static_cast<const std::int16_t*>(data)[i]));
      if (value > peak) peak = value;
      if (!m_armed.load(std::memory_order_relaxed)) continue;
      // Loud: the first sample above the threshold. Quiet: a full tone period at or below it,
      // dated from its first sample, since a sine passes through small values every cycle.
      const bool loud = value > m_threshold.load(std::memory_order_relaxed);
      // `count` is one past the last sample and stands for no crossing.
      std::size_t crossingIndex = count;
      if (m_wantLoud.load(std::memory_order_relaxed)) {
        if (loud) crossingIndex = i;
      } else {
        m_quietRun = loud ? 0 : m_quietRun + 1;
        if (m_quietRun >= kQuietRunSamples) {
          // A 48-sample run ending at i = 100 began at 101 - 48 = 53. One ending at i = 9 began in
          // an earlier fragment and is dated from this fragment's first sample instead.
          crossingIndex = i + 1 >= m_quietRun ? i + 1 - m_quietRun : 0;
        }
      }
      if (crossingIndex < count) {
        // The sample's own time: the fragment arrived with its last sample just recorded.
        const auto lateBy = std::chrono::nanoseconds(
            static_cast<std::int64_t>((count - crossingIndex) * 1000000000ull / 48000));
        // In a 480-sample fragment, a crossing at index 240 is dated 240 / 48000 s = 5 ms before
        // the arrival. The arrival is stored second because WaitForCrossing takes a non-zero
        // arrival as the sign that both times are there.
        m_crossingNs.store((arrival - lateBy).time_since_epoch().count());
        m_arrivalNs.store(arrival.time_since_epoch().count());
        m_armed.store(false);
      }
    }
    pa_stream_drop(stream);
    m_latestPeak.store(peak);
  }
}

bool LevelRecorder::Start(const std::string& sourceName, int fragmentMs, std::string& error) {
  Stop();
  m_mainloop = pa_threaded_mainloop_new();
  m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "velmora-level-recorder");
  if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(m_mainloop) < 0) {
    error = "cannot connect to the sound server";
    Stop();
    return false;
  }
  // One deadline covers both waits, so a slow context leaves less time for the stream.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  if (!pulseclient::WaitForContextReady(m_mainloop, m_context, deadline)) {
    error = "cannot connect to the sound server";
    Stop();
    return false;
  }
  // The loop's thread is already running, so the stream may be created and connected only under
  // the lock.
  pa_threaded_mainloop_lock(m_mainloop);
  const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
  m_stream = pa_stream_new(m_context, "level recorder", &spec, nullptr);
  pa_stream_set_read_callback(m_stream, &OnRead, this);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // One millisecond is 48 samples of 2 bytes, so 10 ms asks for 960 bytes.
  attr.fragsize = static_cast<std::uint32_t>(fragmentMs * 96);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  const bool connected = pa_stream_connect_record(m_stream, sourceName.c_str(), &attr, flags) == 0;
  pa_threaded_mainloop_unlock(m_mainloop);
  if (!connected || !pulseclient::WaitForStreamReady(m_mainloop, m_stream, deadline)) {
    error = "cannot record " + sourceName;
    Stop();
    return false;
  }
  return true;
}

void LevelRecorder::Stop() { pulseclient::Close(m_mainloop, m_context, m_stream); }

void LevelRecorder::Arm(std::int32_t threshold, bool wantLoud) {
  m_threshold.store(threshold);
  m_wantLoud.store(wantLoud);
  // WaitForCrossing takes any non-zero arrival for an answer; without these resets it would return
  // the previous crossing at once.
  m_crossingNs.store(0);
  m_arrivalNs.store(0);
  m_quietRun = 0;
  m_armed.store(true);
}

std::optional<LevelRecorder::Crossing> LevelRecorder::WaitForCrossing(
    std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    const std::int64_t arrivalNs = m_arrivalNs.load();
    if (arrivalNs != 0) {
      return Crossing{Clock::time_point(Clock::duration(m_crossingNs.load())),
                      Clock::time_point(Clock::duration(arrivalNs))};
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Disarmed on timeout, so that a later sound is not noted for a wait that has ended.
  m_armed.store(false);
  return std::nullopt;
}
