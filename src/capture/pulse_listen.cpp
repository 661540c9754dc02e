// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/pulse_listen.h"

#include <algorithm>

#include "capture/block_record.h"
#include "samples/sample_ring.h"

namespace velmora {

namespace {

// Plays the recorded ring to an output, close behind the newest sample, once that output is found
// not to feed the recorded input. Request brings what to play and OnRecording the connection; with
// both, Begin sends four lookups whose callbacks count down to Decide, which opens the playback or
// calls Fail. Fail sets a timer that leads back to Begin. Feed moves samples from ring to stream
// on write requests and timer ticks. Only the standing has a lock of its own; the rest relies on
// the mainloop's lock or thread.
constexpr std::uint64_t kLeadFrames = std::uint64_t{kListenLeadMs} * kCaptureRateHz / 1000;
// Further behind than this (the output stalled, or the ring was not read for a while), the
// playback jumps back to the lead: late audio is worse than a gap.
constexpr std::uint64_t kMostBehindFrames = 3 * kLeadFrames;
constexpr pa_usec_t kFeedPeriodUsec = 10 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kRetryPauseUsec = PA_USEC_PER_SEC;
// One mono 16-bit sample, so a frame has this size too.
constexpr std::size_t kSampleBytes = 2;

// A std::string must not be built from a null pointer, and libpulse leaves absent texts null.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// Empty when the properties name no master; Decide then looks in the owner module's arguments.
std::string MasterOf(const pa_proplist* properties) {
  return properties != nullptr ? Text(pa_proplist_gets(properties, "device.master_device")) : "";
}

}  // namespace

// `from` is left out of the comparison, so a new start position alone does not tear down a running
// playback. The same request with no playback open yet starts over from the lookups.
void PulseListen::Request(const ListenRequest& request) {
  const bool same = request.ring == m_request.ring && request.output == m_request.output;
  m_request = request;
  if (m_request.ring == nullptr) {
    CancelLookups();
    DropPlayback();
    FreeTimer(m_retryTimer);
    SetState(ListenState::kOff, {});
    return;
  }
  if (same && m_playback != nullptr) {
    // Playing already: only where it reads from changes.
    const std::uint64_t end = m_request.ring->End();
    // Begins one lead behind the newest sample, but not before `from`. With a lead of 500 frames
    // and an end of 8000, a `from` of 0 gives 7500 and a `from` of 7800 gives 7800. The test of
    // `end` keeps the unsigned subtraction from wrapping.
    m_position = std::max(m_request.from, end > kLeadFrames ? end - kLeadFrames : 0);
    return;
  }
  CancelLookups();
  DropPlayback();
  FreeTimer(m_retryTimer);
  SetState(ListenState::kStarting, {});
  // Without a connection the request waits for OnRecording.
  if (m_context != nullptr) Begin();
}

// Drop comes first, as it clears m_context and frees what was made on the earlier connection. No
// reference is taken on `context`, so Drop must be called before its owner lets it go.
void PulseListen::OnRecording(pa_context* context, const char* input) {
  Drop();
  m_context = context;
  m_input = Text(input);
  if (m_request.ring != nullptr) {
    SetState(ListenState::kStarting, {});
    Begin();
  }
}

// The request is kept, so the next OnRecording takes listening up again.
void PulseListen::Drop() noexcept {
  CancelLookups();
  DropPlayback();
  FreeTimer(m_retryTimer);
  m_context = nullptr;
}

// Returns a copy under the lock, so it can be called without the mainloop's lock while callbacks
// change the standing.
ListenStanding PulseListen::Standing() const {
  const std::lock_guard<std::mutex> guard(m_standingLock);
  return m_standing;
}

void PulseListen::SetState(ListenState state, const std::string& output) {
  const std::lock_guard<std::mutex> guard(m_standingLock);
  m_standing.state = state;
  m_standing.output = output;
}

// Takes the pointer by reference to null it, so freeing twice does nothing.
void PulseListen::FreeTimer(pa_time_event*& timer) noexcept {
  if (timer == nullptr) return;
  pa_threaded_mainloop_get_api(m_mainloop)->time_free(timer);
  timer = nullptr;
}

// A cancelled operation no longer calls back, so the count can go straight to zero without a late
// answer lowering it further.
void PulseListen::CancelLookups() noexcept {
  for (pa_operation*& lookup : m_lookups) {
    if (lookup == nullptr) continue;
    pa_operation_cancel(lookup);
    pa_operation_unref(lookup);
    lookup = nullptr;
  }
  m_pendingLookups = 0;
}

// The callbacks are cleared before the disconnect: its change of state would otherwise reach
// OnStreamState, and through Fail this method again.
void PulseListen::DropPlayback() noexcept {
  FreeTimer(m_feedTimer);
  if (m_playback == nullptr) return;
  pa_stream_set_state_callback(m_playback, nullptr, nullptr);
  pa_stream_set_write_callback(m_playback, nullptr, nullptr);
  pa_stream_disconnect(m_playback);
  pa_stream_unref(m_playback);
  m_playback = nullptr;
}

// Needs a connection and no lookups under way, because the handles and the earlier results are
// overwritten.
void PulseListen::Begin() {
  m_lookupFailed = false;
  m_defaultOutput.clear();
  m_defaultInput.clear();
  m_modules.clear();
  m_objects.clear();
  m_lookups[0] = pa_context_get_server_info(m_context, &OnServerInfo, this);
  m_lookups[1] = pa_context_get_module_info_list(m_context, &OnModuleInfo, this);
  m_lookups[2] = pa_context_get_sink_info_list(m_context, &OnSinkInfo, this);
  m_lookups[3] = pa_context_get_source_info_list(m_context, &OnSourceInfo, this);
  // The answers come later from the mainloop, not from within the calls above, so the count is set
  // in time.
  m_pendingLookups = 4;
  // A lookup that was not sent would never count down, and Decide would not run; the others are
  // cancelled instead.
  if (std::any_of(std::begin(m_lookups), std::end(m_lookups), [](pa_operation* o) { return o == nullptr; })) {
    CancelLookups();
    Fail(ListenState::kFailed, m_request.output);
  }
}

// Frees a waiting retry before setting the next, so there is one at most.
void PulseListen::Fail(ListenState state, const std::string& output) {
  DropPlayback();
  SetState(state, output);
  FreeTimer(m_retryTimer);
  if (m_context == nullptr) return;
  m_retryTimer = pa_context_rttime_new(m_context, pa_rtclock_now() + kRetryPauseUsec, &OnRetryTimer, this);
}

void PulseListen::OnRetryTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) noexcept {
  auto* listen = static_cast<PulseListen*>(self);
  listen->FreeTimer(listen->m_retryTimer);
  // Begin leaves the standing as it is, so the reason for the last failure stays visible until the
  // new lookups are decided.
  if (listen->m_context != nullptr && listen->m_request.ring != nullptr) listen->Begin();
}

void PulseListen::OnServerInfo(pa_context*, const pa_server_info* info, void* self) noexcept {
  auto* listen = static_cast<PulseListen*>(self);
  if (info != nullptr) {
    listen->m_defaultOutput = Text(info->default_sink_name);
    listen->m_defaultInput = Text(info->default_source_name);
  } else {
    listen->m_lookupFailed = true;
  }
  // Whichever lookup ends last calls Decide.
  if (--listen->m_pendingLookups == 0) listen->Decide();
}

void PulseListen::OnModuleInfo(pa_context*, const pa_module_info* info, int eol, void* self) noexcept {
  auto* listen = static_cast<PulseListen*>(self);
  // Zero marks an entry; any other value ends the list and is counted once, positive for complete
  // and negative for failed.
  if (eol == 0) {
    if (info != nullptr) listen->m_modules[info->index] = {Text(info->name), Text(info->argument)};
    return;
  }
  // A server that keeps its modules to itself can still be checked by its objects.
  if (--listen->m_pendingLookups == 0) listen->Decide();
}

void PulseListen::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) noexcept {
  auto* listen = static_cast<PulseListen*>(self);
  if (eol == 0) {
    if (info != nullptr && info->name != nullptr) {
      // The owner module's index leads Decide to the arguments that may name the master.
      listen->m_objects[info->name] =
          Object{true, Text(info->monitor_source_name), MasterOf(info->proplist), info->owner_module};
    }
    return;
  }
  if (eol < 0) listen->m_lookupFailed = true;
  if (--listen->m_pendingLookups == 0) listen->Decide();
}

void PulseListen::OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* self) noexcept {
  auto* listen = static_cast<PulseListen*>(self);
  if (eol == 0) {
    // Monitors are fed through their outputs' entries.
    if (info != nullptr && info->name != nullptr && info->monitor_of_sink == PA_INVALID_INDEX) {
      listen->m_objects[info->name] = Object{false, {}, MasterOf(info->proplist), info->owner_module};
    }
    return;
  }
  if (eol < 0) listen->m_lookupFailed = true;
  if (--listen->m_pendingLookups == 0) listen->Decide();
}

void PulseListen::Decide() {
  for (pa_operation*& lookup : m_lookups) {
    if (lookup != nullptr) pa_operation_unref(lookup);
    lookup = nullptr;
  }
  // Resolved again at each try, so a retry follows a changed default.
  const std::string output = m_request.output.empty() ? m_defaultOutput : m_request.output;
  if (m_lookupFailed) {
    Fail(ListenState::kFailed, output);
    return;
  }
  const auto chosen = m_objects.find(output);
  // Inputs and outputs share the map, so an input's name is found here too and must be turned
  // away.
  if (output.empty() || chosen == m_objects.end() || !chosen->second.output) {
    Fail(ListenState::kNoOutput, output);
    return;
  }
  SoundRoutes routes;
  for (const auto& [name, object] : m_objects) {
    std::string master = object.master;
    const auto module = m_modules.find(object.module);
    if (master.empty() && module != m_modules.end()) master = FilterMaster(module->second.second, object.output);
    if (object.output) {
      routes.AddOutput(name, object.monitor, master);
    } else {
      routes.AddInput(name, master);
    }
  }
  for (const auto& [index, module] : m_modules) {
    routes.AddModule(module.first, module.second, m_defaultInput, m_defaultOutput);
  }
  // Without a name from the stream, the default input is taken as the recorded one.
  const std::string& input = m_input.empty() ? m_defaultInput : m_input;
  if (routes.Reaches(output, input)) {
    // Stays refused; looked at again in a second, in case the routing changes.
    Fail(ListenState::kLoop, output);
    return;
  }
  // Kept for the stream's callbacks, as the request's own name may be empty.
  m_output = output;
  OpenPlayback();
}

void PulseListen::OpenPlayback() {
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = kCaptureRateHz;
  spec.channels = 1;
  m_playback = pa_stream_new(m_context, "Listening", &spec, nullptr);
  if (m_playback == nullptr) {
    Fail(ListenState::kFailed, m_output);
    return;
  }
  pa_stream_set_state_callback(m_playback, &OnStreamState, this);
  pa_stream_set_write_callback(m_playback, &OnWrite, this);
  const auto bytesOf = [](int ms) {
    // Multiplied in 64 bits before the division; at 48000 Hz, for example, 10 ms make 480 frames
    // or 960 bytes.
    return static_cast<std::uint32_t>(std::int64_t{ms} * kCaptureRateHz / 1000) * static_cast<std::uint32_t>(kSampleBytes);
  };
  pa_buffer_attr attr{};
  // The value -1 leaves the choice to the server.
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = bytesOf(kListenBufferMs);
  // Plays as soon as a little is there, and after a gap the same: waiting for a full buffer
  // would add its length to what is heard.
  attr.prebuf = bytesOf(10);
  attr.minreq = bytesOf(10);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  // Never moved: the server would not ask whether the new output feeds the input.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  // The position is taken only now, so the time spent on lookups adds no delay. The ring is not
  // null: Begin runs only with one, and a request without one cancels the lookups.
  const std::uint64_t end = m_request.ring->End();
  m_position = std::max(m_request.from, end > kLeadFrames ? end - kLeadFrames : 0);
  if (pa_stream_connect_playback(m_playback, m_output.c_str(), &attr, flags, nullptr, nullptr) < 0) {
    Fail(ListenState::kFailed, m_output);
    return;
  }
  m_feedTimer = pa_context_rttime_new(m_context, pa_rtclock_now() + kFeedPeriodUsec, &OnFeedTimer, this);
}

void PulseListen::OnStreamState(pa_stream* stream, void* self) noexcept {
  auto* listen = static_cast<PulseListen*>(self);
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
      listen->SetState(ListenState::kPlaying, listen->m_output);
      listen->Feed();
      return;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
      // The output went away: tried again in a second, as long as the recording runs.
      listen->Fail(ListenState::kFailed, listen->m_output);
      return;
    default:
      return;
  }
}

void PulseListen::OnWrite(pa_stream*, std::size_t, void* self) noexcept {
  // The byte count is not needed, since Feed asks for the room itself.
  static_cast<PulseListen*>(self)->Feed();
}

void PulseListen::OnFeedTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) noexcept {
  auto* listen = static_cast<PulseListen*>(self);
  listen->Feed();
  if (listen->m_feedTimer != nullptr && listen->m_context != nullptr) {
    // A time event fires once, so it is armed again after each tick.
    pa_context_rttime_restart(listen->m_context, listen->m_feedTimer, pa_rtclock_now() + kFeedPeriodUsec);
  }
}

// Hands the output whatever of the ring it has room for, up to the newest sample; a short
// ring leaves the rest for the next write request or tick.
void PulseListen::Feed() noexcept {
  if (m_playback == nullptr || m_request.ring == nullptr ||
      pa_stream_get_state(m_playback) != PA_STREAM_READY) {
    return;
  }
  const SampleRing& ring = *m_request.ring;
  // The second round runs only after an overrun; if that one overruns too, the next call goes on
  // from the new position.
  for (int round = 0; round < 2; ++round) {
    const std::uint64_t end = ring.End();
    // With a lead of 500 the limit is 1500: position 1000 and end 2600 jump to 2100.
    if (end > m_position + kMostBehindFrames) m_position = end - kLeadFrames;
    if (m_position > end) m_position = end;  // a ring begun anew (tests)
    const std::size_t writable = pa_stream_writable_size(m_playback);
    // The position is no longer past `end` here, so the unsigned difference cannot wrap.
    const std::size_t frames = std::min<std::uint64_t>(writable / kSampleBytes, end - m_position);
    if (writable == static_cast<std::size_t>(-1) || frames == 0) return;
    void* data = nullptr;
    std::size_t bytes = frames * kSampleBytes;
    if (pa_stream_begin_write(m_playback, &data, &bytes) < 0 || data == nullptr) return;
    // pa_stream_begin_write may have lowered `bytes`, so the smaller count holds.
    const SampleRing::ReadResult read =
        ring.Read(m_position, static_cast<std::int16_t*>(data), std::min(frames, bytes / kSampleBytes));
    // A write begun but not used has to be cancelled.
    if (read.overrun || read.copied == 0) {
      pa_stream_cancel_write(m_playback);
      if (!read.overrun) return;
      m_position = std::max(read.oldest, ring.End() > kLeadFrames ? ring.End() - kLeadFrames : 0);
      continue;  // once more from where the ring still holds it
    }
    // The data lies in the stream's own buffer, so no free callback is given.
    pa_stream_write(m_playback, data, read.copied * kSampleBytes, nullptr, 0, PA_SEEK_RELATIVE);
    m_position += read.copied;
    return;
  }
}

}  // namespace velmora
