// SPDX-License-Identifier: GPL-3.0-or-later
// Recording through the PulseAudio client library's asynchronous API.
//
// Everything that talks to the server runs on the mainloop's own thread; Start only sets it
// going, and Stop never waits for the server, so neither can hang the window on a slow, frozen
// or vanished server. Such a server simply leaves the capture without blocks.

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <ctime>

#include "capture/capture_source.h"
#include "capture/pulse_sources.h"
#include "capture/sound_server_timeouts.h"

namespace velmora {

namespace {

// A recording that is not under way by then is given up, so a server that accepted the
// connection but never answers cannot start one minutes later.
constexpr pa_usec_t kStartDeadlineUsec = kCaptureStartTimeoutMs * PA_USEC_PER_MSEC;

// Short reads keep the latency from a sound to its block low; the search relies on it.
constexpr pa_usec_t kFragmentUsec = 20 * PA_USEC_PER_MSEC;

class PulseCaptureSource final : public CaptureSource {
 public:
  ~PulseCaptureSource() override { Stop(); }

  bool Start(const CaptureFormat& format, int deviceId, ChunkSink& sink,
             InputReport& report) override;
  void Stop() noexcept override;

 private:
  static void OnContextState(pa_context* context, void* self) noexcept;
  static void OnSourceInfo(pa_context* context, const pa_source_info* info, int eol,
                           void* self) noexcept;
  static void OnStreamState(pa_stream* stream, void* self) noexcept;
  static void OnRead(pa_stream* stream, std::size_t bytes, void* self) noexcept;
  static void OnDeadline(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                         void* self) noexcept;

  void OpenStream(const char* sourceName) noexcept;
  std::int64_t ChunkEndTime(pa_stream* stream, std::size_t bytes) const noexcept;
  void ReportFound(const char* description) noexcept;
  void ReportMissing() noexcept;
  void CancelDeadline() noexcept;
  void Release() noexcept;

  pa_threaded_mainloop* m_mainloop = nullptr;
  pa_context* m_context = nullptr;
  pa_stream* m_stream = nullptr;
  pa_time_event* m_deadline = nullptr;
  ChunkSink* m_sink = nullptr;
  InputReport* m_report = nullptr;  // until the numbered input is answered for
  pa_sample_spec m_spec{};
  int m_deviceId = kDefaultInputDevice;
  int m_inputsSeen = 0;
};

bool PulseCaptureSource::Start(const CaptureFormat& format, int deviceId, ChunkSink& sink,
                               InputReport& report) {
  if (m_mainloop != nullptr) return false;
  m_spec.format = PA_SAMPLE_S16LE;
  m_spec.rate = format.samplesPerSec;
  m_spec.channels = static_cast<std::uint8_t>(format.channels);
  if (format.formatTag != 1 || format.bitsPerSample != 16 || format.channels > PA_CHANNELS_MAX ||
      pa_sample_spec_valid(&m_spec) == 0) {
    return false;
  }
  m_sink = &sink;
  m_report = deviceId == kDefaultInputDevice ? nullptr : &report;
  m_deviceId = deviceId;
  m_inputsSeen = 0;

  m_mainloop = pa_threaded_mainloop_new();
  if (m_mainloop == nullptr) return false;
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
  m_context = pa_context_new(api, "Velmora");
  if (m_context == nullptr) {
    Stop();
    return false;
  }
  pa_context_set_state_callback(m_context, &OnContextState, this);
  // Never start a sound server of our own: without one the capture stays silent.
  if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    sink.OnServerState(false);
    Stop();
    return false;
  }
  m_deadline = pa_context_rttime_new(m_context, pa_rtclock_now() + kStartDeadlineUsec,
                                     &OnDeadline, this);
  pa_threaded_mainloop_set_name(m_mainloop, "velmora-capture");
  if (pa_threaded_mainloop_start(m_mainloop) < 0) {
    Stop();
    return false;
  }
  return true;
}

void PulseCaptureSource::Stop() noexcept {
  if (m_mainloop == nullptr) return;
  // Taking the mainloop lock waits only for a callback in progress, never for the server.
  pa_threaded_mainloop_lock(m_mainloop);
  Release();
  pa_threaded_mainloop_unlock(m_mainloop);
  pa_threaded_mainloop_stop(m_mainloop);
  pa_threaded_mainloop_free(m_mainloop);
  m_mainloop = nullptr;
  m_sink = nullptr;
  m_report = nullptr;
}

// With the mainloop locked (or its thread not running): drops stream and connection without
// waiting for any answer, and with their callbacks cleared so none of them runs again.
void PulseCaptureSource::Release() noexcept {
  CancelDeadline();
  if (m_stream != nullptr) {
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
  }
  if (m_context != nullptr) {
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
  }
}

void PulseCaptureSource::CancelDeadline() noexcept {
  if (m_deadline == nullptr) return;
  pa_threaded_mainloop_get_api(m_mainloop)->time_free(m_deadline);
  m_deadline = nullptr;
}

void PulseCaptureSource::ReportFound(const char* description) noexcept {
  if (m_report == nullptr) return;
  InputReport* report = m_report;
  m_report = nullptr;
  report->OnInputFound(description != nullptr ? description : "");
}

void PulseCaptureSource::ReportMissing() noexcept {
  if (m_report == nullptr) return;
  InputReport* report = m_report;
  m_report = nullptr;
  report->OnInputMissing();
}

void PulseCaptureSource::OnContextState(pa_context* context, void* self) noexcept {
  auto* source = static_cast<PulseCaptureSource*>(self);
  const pa_context_state_t state = pa_context_get_state(context);
  // Failures leave the capture silent; a numbered input not yet found never will be.
  if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
    source->m_sink->OnServerState(false);
    source->ReportMissing();
    return;
  }
  if (state != PA_CONTEXT_READY) return;
  source->m_sink->OnServerState(true);
  if (source->m_deviceId == kDefaultInputDevice) {
    source->OpenStream(nullptr);  // no name: the server's default input, and follows it
    return;
  }
  if (pa_operation* lookup = pa_context_get_source_info_list(context, &OnSourceInfo, self)) {
    pa_operation_unref(lookup);
  } else {
    source->ReportMissing();
  }
}

// Numbered inputs count the server's capture sources in its own order.
void PulseCaptureSource::OnSourceInfo(pa_context*, const pa_source_info* info, int eol,
                                      void* self) noexcept {
  auto* source = static_cast<PulseCaptureSource*>(self);
  if (eol != 0) {
    source->ReportMissing();  // the list ended (or failed) before the chosen input: silent
    return;
  }
  if (info == nullptr || !IsSoundInput(*info)) return;
  if (source->m_inputsSeen++ == source->m_deviceId && source->m_stream == nullptr) {
    source->ReportFound(info->description);
    source->OpenStream(info->name);
  }
}

void PulseCaptureSource::OpenStream(const char* sourceName) noexcept {
  m_stream = pa_stream_new(m_context, "Level capture", &m_spec, nullptr);
  if (m_stream == nullptr) return;
  pa_stream_set_state_callback(m_stream, &OnStreamState, this);
  pa_stream_set_read_callback(m_stream, &OnRead, this);

  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(-1);
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &m_spec));
  // Timing lets every block carry when it was recorded, without asking the server per block.
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                              PA_STREAM_AUTO_TIMING_UPDATE);
  // A chosen input that goes away must end the recording, not have the server move it to
  // another input behind our back.
  if (sourceName != nullptr) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
  pa_stream_connect_record(m_stream, sourceName, &attr, flags);  // failures show as FAILED
}

void PulseCaptureSource::OnStreamState(pa_stream* stream, void* self) noexcept {
  if (pa_stream_get_state(stream) == PA_STREAM_READY) {
    static_cast<PulseCaptureSource*>(self)->CancelDeadline();
  }
}

// When the frame after a chunk of `bytes` bytes, peeked just now, was recorded. The stream's
// latency is how long ago the next frame to be read, the chunk's first, was recorded.
std::int64_t PulseCaptureSource::ChunkEndTime(pa_stream* stream, std::size_t bytes) const noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::int64_t endNs = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  pa_usec_t latency = 0;
  int negative = 0;
  if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
    endNs += (negative != 0 ? 1 : -1) * static_cast<std::int64_t>(latency) * 1000;
  }
  return endNs + static_cast<std::int64_t>(pa_bytes_to_usec(bytes, &m_spec)) * 1000;
}

void PulseCaptureSource::OnRead(pa_stream* stream, std::size_t, void* self) noexcept {
  auto* source = static_cast<PulseCaptureSource*>(self);
  ChunkSink* sink = source->m_sink;
  while (pa_stream_readable_size(stream) > 0) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
    const std::int64_t endNs = source->ChunkEndTime(stream, bytes);
    if (data != nullptr) {
      sink->OnChunk(data, bytes, endNs);
    } else {
      sink->OnHole(bytes, endNs);
    }
    pa_stream_drop(stream);
  }
}

// Still not recording: give up and stay silent. The objects are dropped by Stop.
void PulseCaptureSource::OnDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                    void* self) noexcept {
  auto* source = static_cast<PulseCaptureSource*>(self);
  source->CancelDeadline();
  // A server that took the connection but never became ready counts as not reachable.
  if (pa_context_get_state(source->m_context) != PA_CONTEXT_READY) source->m_sink->OnServerState(false);
  source->ReportMissing();  // still not asked, or asked and never answered
  if (source->m_stream != nullptr) {
    pa_stream_set_state_callback(source->m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(source->m_stream, nullptr, nullptr);
  }
  pa_context_set_state_callback(source->m_context, nullptr, nullptr);
  pa_context_disconnect(source->m_context);
}

}  // namespace

std::unique_ptr<CaptureSource> MakePulseCaptureSource() {
  return std::make_unique<PulseCaptureSource>();
}

}  // namespace velmora
