// SPDX-License-Identifier: GPL-3.0-or-later
// Recording through the PulseAudio client library's asynchronous API.
//
// Everything that talks to the server runs on the mainloop's own thread; Start only sets it
// going, and Stop never waits for the server, so neither can hang the window on a slow, frozen
// or vanished server. Such a server leaves the capture without blocks while the source tries
// again, once a second, for as long as it runs: sound servers are restarted under a running
// desktop (updates, Bluetooth, suspend), and a capture that gave up would stay dead.
//
// One try: a connection, then (for a numbered input) a look at the server's inputs, then the
// record stream. A try ends when the connection or the stream fails, or when it is not
// recording 5 s after it began (a server that took the connection but never answers). An
// ended try is dropped when the next one begins, from a mainloop timer, never from inside the
// callbacks of the objects being dropped.

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "capture/capture_source.h"
#include "capture/pulse_listen.h"
#include "capture/pulse_sources.h"
#include "capture/sound_server_timeouts.h"

namespace velmora {

namespace {

// A try that is not recording by then is given up, so a server that accepted the connection
// but never answers cannot start a recording minutes later, nor hold up the next try.
constexpr pa_usec_t kStartDeadlineUsec = kCaptureStartTimeoutMs * PA_USEC_PER_MSEC;

constexpr pa_usec_t kRetryPauseUsec = kCaptureRetryPauseMs * PA_USEC_PER_MSEC;

// Short reads keep the latency from a sound to its block low; the search relies on it. Five
// reads a block (20 ms for 100 ms blocks, 5 ms for 25 ms ones) finish every block within one
// read of its last sample, so blocks arrive evenly spaced.
constexpr int kFragmentsPerBlock = 5;

class PulseCaptureSource final : public CaptureSource {
 public:
  ~PulseCaptureSource() override { Stop(); }

  bool Start(const CaptureFormat& format, int blockFrames, int deviceId, ChunkSink& sink,
             InputReport& report) override;
  void Stop() noexcept override;
  void Listen(const ListenRequest& request) override;
  ListenStanding Listening() const override;

 private:
  // What is known of a numbered input. It is looked up by number the first time the server
  // is reached and by its name from then on, as numbers may change when the server restarts.
  enum class ChosenInput { kNotLookedUp, kFound, kMissing };

  static void OnContextState(pa_context* context, void* self) noexcept;
  static void OnSourceInfo(pa_context* context, const pa_source_info* info, int eol,
                           void* self) noexcept;
  static void OnStreamState(pa_stream* stream, void* self) noexcept;
  static void OnRead(pa_stream* stream, std::size_t bytes, void* self) noexcept;
  static void OnDeadline(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                         void* self) noexcept;
  static void OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                      void* self) noexcept;

  void BeginTry() noexcept;
  // Ends the current try: none of its callbacks does anything more, and the next try is due
  // after the pause. `reachable` is what the try found out about the server.
  void EndTry(bool reachable) noexcept;
  void OpenStream(const char* sourceName) noexcept;
  std::int64_t ChunkEndTime(pa_stream* stream, std::size_t bytes) const noexcept;
  void TellServer(bool reachable) noexcept;
  void CancelDeadline() noexcept;
  void CancelRetry() noexcept;
  void Release() noexcept;

  pa_threaded_mainloop* m_mainloop = nullptr;
  pa_context* m_context = nullptr;
  pa_stream* m_stream = nullptr;
  pa_time_event* m_deadline = nullptr;
  pa_time_event* m_retry = nullptr;
  bool m_tryOver = false;  // the current try has ended; its objects wait for the next one
  ChunkSink* m_sink = nullptr;
  InputReport* m_report = nullptr;
  std::int32_t m_toldServer = kServerUnknown;  // what the sink last heard of the server
  pa_sample_spec m_spec{};
  int m_deviceId = kDefaultInputDevice;
  int m_fragmentFrames = kBlockFrames / kFragmentsPerBlock;
  int m_inputsSeen = 0;
  ChosenInput m_chosen = ChosenInput::kNotLookedUp;
  std::string m_chosenName;  // the server's name of the chosen input, once found
  // Listening through the computer, on this mainloop while it runs; the request is kept
  // from one Start to the next.
  ListenRequest m_listenRequest;
  std::unique_ptr<PulseListen> m_listen;
};

void PulseCaptureSource::Listen(const ListenRequest& request) {
  m_listenRequest = request;
  if (m_mainloop == nullptr) return;
  pa_threaded_mainloop_lock(m_mainloop);
  m_listen->Request(request);
  pa_threaded_mainloop_unlock(m_mainloop);
}

ListenStanding PulseCaptureSource::Listening() const {
  if (m_listen != nullptr) return m_listen->Standing();
  return ListenStanding{m_listenRequest.ring != nullptr ? ListenState::kStarting : ListenState::kOff, {}};
}

bool PulseCaptureSource::Start(const CaptureFormat& format, int blockFrames, int deviceId,
                               ChunkSink& sink, InputReport& report) {
  if (m_mainloop != nullptr) return false;
  m_spec.format = PA_SAMPLE_S16LE;
  m_spec.rate = format.samplesPerSec;
  m_spec.channels = static_cast<std::uint8_t>(format.channels);
  if (format.formatTag != 1 || format.bitsPerSample != 16 || format.channels > PA_CHANNELS_MAX ||
      pa_sample_spec_valid(&m_spec) == 0) {
    return false;
  }
  m_sink = &sink;
  m_report = &report;
  m_toldServer = kServerUnknown;
  m_deviceId = deviceId;
  m_fragmentFrames = std::max(1, blockFrames / kFragmentsPerBlock);
  m_chosen = ChosenInput::kNotLookedUp;
  m_chosenName.clear();

  m_mainloop = pa_threaded_mainloop_new();
  if (m_mainloop == nullptr) return false;
  pa_threaded_mainloop_set_name(m_mainloop, "velmora-capture");
  m_listen = std::make_unique<PulseListen>(m_mainloop);
  m_listen->Request(m_listenRequest);
  BeginTry();  // the thread does not run yet: nothing else touches the source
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
  CancelRetry();
  m_listen.reset();
  pa_threaded_mainloop_unlock(m_mainloop);
  pa_threaded_mainloop_stop(m_mainloop);
  pa_threaded_mainloop_free(m_mainloop);
  m_mainloop = nullptr;
  m_sink = nullptr;
  m_report = nullptr;
}

// Never starts a sound server of its own (PA_CONTEXT_NOAUTOSPAWN): without one the capture
// stays silent and keeps trying.
void PulseCaptureSource::BeginTry() noexcept {
  m_tryOver = false;
  m_inputsSeen = 0;
  m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Velmora");
  if (m_context == nullptr) {
    TellServer(false);  // out of memory: nothing left to try with
    return;
  }
  pa_context_set_state_callback(m_context, &OnContextState, this);
  m_deadline = pa_context_rttime_new(m_context, pa_rtclock_now() + kStartDeadlineUsec,
                                     &OnDeadline, this);
  // A connection refused at once may already have ended the try from the state callback.
  if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) EndTry(false);
}

void PulseCaptureSource::EndTry(bool reachable) noexcept {
  if (m_tryOver) return;
  m_tryOver = true;
  CancelDeadline();
  m_listen->Drop();
  if (m_stream != nullptr) {
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
  }
  pa_context_set_state_callback(m_context, nullptr, nullptr);
  if (!reachable) TellServer(false);
  // The timer belongs to the mainloop, not to the context it is made through, so it outlives
  // the context that the next try drops.
  m_retry = pa_context_rttime_new(m_context, pa_rtclock_now() + kRetryPauseUsec, &OnRetry, this);
}

void PulseCaptureSource::OnRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                 void* self) noexcept {
  auto* source = static_cast<PulseCaptureSource*>(self);
  source->CancelRetry();
  source->Release();
  source->BeginTry();
}

// With the mainloop locked (or its thread not running): drops stream and connection without
// waiting for any answer, and with their callbacks cleared so none of them runs again.
void PulseCaptureSource::Release() noexcept {
  CancelDeadline();
  if (m_listen != nullptr) m_listen->Drop();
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

void PulseCaptureSource::CancelRetry() noexcept {
  if (m_retry == nullptr) return;
  pa_threaded_mainloop_get_api(m_mainloop)->time_free(m_retry);
  m_retry = nullptr;
}

void PulseCaptureSource::TellServer(bool reachable) noexcept {
  const std::int32_t told = reachable ? kServerReachable : kServerUnreachable;
  if (told == m_toldServer) return;
  m_toldServer = told;
  m_sink->OnServerState(reachable);
}

void PulseCaptureSource::OnContextState(pa_context* context, void* self) noexcept {
  auto* source = static_cast<PulseCaptureSource*>(self);
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
    source->EndTry(false);
    return;
  }
  if (state != PA_CONTEXT_READY) return;
  source->TellServer(true);
  if (source->m_deviceId == kDefaultInputDevice) {
    source->OpenStream(nullptr);  // no name: the server's default input, and follows it
    return;
  }
  switch (source->m_chosen) {
    case ChosenInput::kFound:
      source->OpenStream(source->m_chosenName.c_str());
      return;
    case ChosenInput::kMissing:
      source->CancelDeadline();  // nothing to record, nothing to wait for
      return;
    case ChosenInput::kNotLookedUp:
      break;
  }
  if (pa_operation* lookup = pa_context_get_source_info_list(context, &OnSourceInfo, self)) {
    pa_operation_unref(lookup);
  } else {
    source->EndTry(true);
  }
}

// Numbered inputs count the server's capture sources in its own order.
void PulseCaptureSource::OnSourceInfo(pa_context*, const pa_source_info* info, int eol,
                                      void* self) noexcept {
  auto* source = static_cast<PulseCaptureSource*>(self);
  if (source->m_tryOver || source->m_chosen != ChosenInput::kNotLookedUp) return;
  if (eol < 0) {
    source->EndTry(true);  // the list could not be had: ask again next time
    return;
  }
  if (eol > 0) {
    // The list ended before the chosen input: there is no such input, and the capture stays
    // silent. The connection stays, so the server still counts as reachable.
    source->m_chosen = ChosenInput::kMissing;
    source->CancelDeadline();
    source->m_report->OnInputMissing();
    return;
  }
  if (info == nullptr || !IsSoundInput(*info)) return;
  if (source->m_inputsSeen++ != source->m_deviceId) return;
  source->m_chosen = ChosenInput::kFound;
  source->m_chosenName = info->name != nullptr ? info->name : "";
  source->m_report->OnInputFound(info->description != nullptr ? info->description : "");
  source->OpenStream(source->m_chosenName.c_str());
}

void PulseCaptureSource::OpenStream(const char* sourceName) noexcept {
  // A new recording: a block begun in the previous one is not finished with this one's audio.
  m_sink->OnRestart();
  m_stream = pa_stream_new(m_context, "Level capture", &m_spec, nullptr);
  if (m_stream == nullptr) {
    EndTry(true);
    return;
  }
  pa_stream_set_state_callback(m_stream, &OnStreamState, this);
  pa_stream_set_read_callback(m_stream, &OnRead, this);

  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(-1);
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(m_fragmentFrames) * static_cast<std::uint32_t>(pa_frame_size(&m_spec));
  // Timing lets every block carry when it was recorded, without asking the server per block.
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                              PA_STREAM_AUTO_TIMING_UPDATE);
  // A chosen input that goes away must end the recording, not have the server move it to
  // another input behind our back; the tries that follow find it again once it is back.
  if (sourceName != nullptr) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(m_stream, sourceName, &attr, flags) < 0) EndTry(true);
}

void PulseCaptureSource::OnStreamState(pa_stream* stream, void* self) noexcept {
  auto* source = static_cast<PulseCaptureSource*>(self);
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
      source->CancelDeadline();
      source->m_sink->OnRecordingReady();
      // The recorded input by its name: the one an output must not feed.
      source->m_listen->OnRecording(source->m_context, pa_stream_get_device_name(stream));
      return;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
      // The input went away, or the connection with it; which one, the context tells.
      source->EndTry(pa_context_get_state(source->m_context) == PA_CONTEXT_READY);
      return;
    default:
      return;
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

// Still not recording: give up on this try and begin another after the pause. A connection
// that got this far did reach the server; one still connecting did not.
void PulseCaptureSource::OnDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                    void* self) noexcept {
  auto* source = static_cast<PulseCaptureSource*>(self);
  source->CancelDeadline();
  source->EndTry(pa_context_get_state(source->m_context) == PA_CONTEXT_READY);
}

}  // namespace

std::unique_ptr<CaptureSource> MakePulseCaptureSource() {
  return std::make_unique<PulseCaptureSource>();
}

}  // namespace velmora
