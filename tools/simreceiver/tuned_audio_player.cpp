// SPDX-License-Identifier: GPL-3.0-or-later

#include "tuned_audio_player.h"

#include "pulse_client.h"

#include <pulse/pulseaudio.h>


namespace simreceiver {

namespace {

// Streams generated tone and noise to a PulseAudio server, with libpulse pulling the samples.
// Start connects a context, then a stream, under one deadline. From then on write requests reach
// Write on the mainloop thread, where the tuning feed picks a frequency, the scenario turns it
// into a level and the synth fills the server's buffer. Start's failure paths, a repeated Start
// and the destructor all tear down through Stop. At 48000 Hz mono 16-bit, one millisecond is 96
// bytes, so a 10 ms chunk is 960.
constexpr std::uint32_t kBytesPerMs = kSampleRate * 2 / 1000;
// Queue at most three 10 ms chunks: enough to ride out scheduling hiccups, short enough that
// a tuning is heard within about 20 ms. With only two, the server runs the sink at 0.5 ms
// latency and every recording of it then wakes about 2000 times a second, which is the test
// rig's cost, not the recorder's; three give the sink 5 ms.
constexpr std::uint32_t kTargetBytes = 30 * kBytesPerMs;
constexpr std::uint32_t kChunkBytes = 10 * kBytesPerMs;

}  // namespace

// The synth takes its noise level here, once, while channel levels are looked up in the scenario
// for each chunk.
TunedAudioPlayer::TunedAudioPlayer(const Scenario& scenario, TuningFeed& tuning,
                                   Clock::time_point start)
    : m_scenario(scenario), m_tuning(tuning), m_start(start), m_synth(scenario.noiseLevel) {}

TunedAudioPlayer::~TunedAudioPlayer() { Stop(); }

void TunedAudioPlayer::OnContextState(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<TunedAudioPlayer*>(self)->m_mainloop, 0);
}

void TunedAudioPlayer::OnStreamState(pa_stream*, void* self) {
  pa_threaded_mainloop_signal(static_cast<TunedAudioPlayer*>(self)->m_mainloop, 0);
}

// Atomic because this runs on the mainloop thread while Underruns may be read from another. Start
// does not reset the count, so it spans restarts.
void TunedAudioPlayer::OnUnderflow(pa_stream*, void* self) {
  static_cast<TunedAudioPlayer*>(self)->m_underruns.fetch_add(1);
}

void TunedAudioPlayer::OnWrite(pa_stream* stream, std::size_t bytes, void* self) {
  static_cast<TunedAudioPlayer*>(self)->Write(stream, bytes);
}

void TunedAudioPlayer::Write(pa_stream* stream, std::size_t bytes) noexcept {
  while (bytes >= 2) {
    void* data = nullptr;
    std::size_t size = bytes;
    // libpulse may hand back a smaller buffer than requested, hence the loop. A buffer under one
    // sample ends the refill.
    if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr || size < 2) return;
    // Whole samples only: 961 bytes become 960, or 480 samples.
    size -= size % 2;
    // Read the tuning per chunk, as late as possible before the samples leave.
    const Clock::time_point now = Clock::now();
    const std::int32_t tuned = m_tuning.HeardAt(now);
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start).count();
    // Untuned still goes through Fill with level 0, so noise and tone phase run on.
    const std::int32_t level = tuned == kNotTuned ? 0 : m_scenario.LevelAt(tuned, nowMs);
    m_synth.Fill(std::span<std::int16_t>(static_cast<std::int16_t*>(data), size / 2), level);
    if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    bytes -= size;
  }
}

bool TunedAudioPlayer::Start(const std::string& server, const std::string& sinkName,
                             std::string& error, int timeoutMs) {
  Stop();
  m_mainloop = pa_threaded_mainloop_new();
  if (m_mainloop == nullptr) {
    error = "cannot create the audio mainloop";
    return false;
  }
  // No lock is needed up to the mainloop start below, as its thread is not running yet.
  m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "velmora-simreceiver");
  pa_context_set_state_callback(m_context, &OnContextState, this);
  if (pa_context_connect(m_context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(m_mainloop) < 0) {
    error = std::string("cannot connect to the sound server: ") +
            pa_strerror(pa_context_errno(m_context));
    Stop();
    return false;
  }

  // Both waits share this deadline: with 5000 ms, a context that takes 2000 leaves the stream
  // 3000.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (!pulseclient::WaitForContextReady(m_mainloop, m_context, deadline)) {
    // The mainloop thread is running now, so context access needs the lock. The error is read
    // before Stop gives up the context.
    pa_threaded_mainloop_lock(m_mainloop);
    error = std::string("cannot connect to the sound server: ") +
            pa_strerror(pa_context_errno(m_context));
    pa_threaded_mainloop_unlock(m_mainloop);
    Stop();
    return false;
  }

  pa_threaded_mainloop_lock(m_mainloop);
  const pa_sample_spec spec{PA_SAMPLE_S16LE, kSampleRate, 1};
  m_stream = pa_stream_new(m_context, "simulated receiver audio", &spec, nullptr);
  bool connected = false;
  if (m_stream != nullptr) {
    // Callbacks are set before connecting so that the first state change and write request are not
    // missed.
    pa_stream_set_state_callback(m_stream, &OnStreamState, this);
    pa_stream_set_write_callback(m_stream, &OnWrite, this);
    pa_stream_set_underflow_callback(m_stream, &OnUnderflow, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = kTargetBytes;
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = kChunkBytes;
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // ADJUST_LATENCY makes the target length cover the sink's latency too; DONT_MOVE keeps the
    // stream on its chosen sink.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    connected = pa_stream_connect_playback(m_stream, sinkName.empty() ? nullptr : sinkName.c_str(),
                                           &attr, flags, nullptr, nullptr) == 0;
  }
  pa_threaded_mainloop_unlock(m_mainloop);

  // A null stream leaves connected false, so the wait is skipped.
  if (!connected || !pulseclient::WaitForStreamReady(m_mainloop, m_stream, deadline)) {
    pa_threaded_mainloop_lock(m_mainloop);
    error = std::string("cannot play into ") + (sinkName.empty() ? "the default sink" : sinkName) +
            ": " + pa_strerror(pa_context_errno(m_context));
    pa_threaded_mainloop_unlock(m_mainloop);
    Stop();
    return false;
  }
  return true;
}

void TunedAudioPlayer::Stop() { pulseclient::Close(m_mainloop, m_context, m_stream); }

}  // namespace simreceiver
