// SPDX-License-Identifier: GPL-3.0-or-later
// The server's list of sound inputs, asked for with a bounded wait.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <climits>

#include "capture/device_choice.h"
#include "capture/pulse_sources.h"

namespace velmora {

namespace {

// Asks the PulseAudio server for its default source and its list of sources over a short-lived
// connection, and returns the sources that count as inputs, or nothing at all. The caller's thread
// turns the loop by hand, and the callbacks fill one query object that lives on its stack. The
// wait ends when both replies are in, when a callback marks the query as failed or when the
// deadline passes; a partial list is not handed out.
struct InputQuery {
  std::vector<SoundInputInfo> inputs;
  std::string defaultName;
  int pendingReplies = 0;
  bool failed = false;
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* userdata) noexcept {
  auto* query = static_cast<InputQuery*>(userdata);
  if (info != nullptr && info->default_source_name != nullptr) {
    query->defaultName = info->default_source_name;
  }
  --query->pendingReplies;
}

void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) noexcept {
  auto* query = static_cast<InputQuery*>(userdata);
  // libpulse calls this once for each source and then once more with eol set: above 0 at the end
  // of the list, below 0 on an error. Only that last call counts as the reply.
  if (eol != 0) {
    if (eol < 0) query->failed = true;
    --query->pendingReplies;
    return;
  }
  if (info == nullptr || !IsSoundInput(*info)) return;
  query->inputs.push_back(SoundInputInfo{static_cast<int>(query->inputs.size()),
                                         info->name != nullptr ? info->name : "",
                                         info->description != nullptr ? info->description : "",
                                         false});
}

void OnContextState(pa_context* context, void* userdata) noexcept {
  auto* query = static_cast<InputQuery*>(userdata);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      query->pendingReplies = 2;
      if (pa_operation* op = pa_context_get_server_info(context, &OnServerInfo, query)) {
        pa_operation_unref(op);
      } else {
        query->failed = true;
      }
      if (pa_operation* op = pa_context_get_source_info_list(context, &OnSourceInfo, query)) {
        pa_operation_unref(op);
      } else {
        query->failed = true;
      }
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      query->failed = true;
      break;
    default:
      break;
  }
}

}  // namespace

std::optional<std::vector<SoundInputInfo>> ListSoundInputs(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);

  pa_mainloop* mainloop = pa_mainloop_new();
  if (mainloop == nullptr) return std::nullopt;
  pa_context* context = pa_context_new(pa_mainloop_get_api(mainloop), "Velmora");
  InputQuery query;
  bool answered = false;
  if (context != nullptr) {
    pa_context_set_state_callback(context, &OnContextState, &query);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      // The loop runs only on this thread, each wait cut to the time that is left.
      while (!query.failed) {
        // pendingReplies is also 0 before the connection is ready, so the count alone would pass
        // for an answer.
        if (pa_context_get_state(context) == PA_CONTEXT_READY && query.pendingReplies == 0) {
          answered = true;
          break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        // The wait is in microseconds: 2000 ms left is 2000000, and more than INT_MAX, about 2147
        // seconds, is waited for in several turns.
        const int waitUsec = left < INT_MAX ? static_cast<int>(left) : INT_MAX;
        if (pa_mainloop_prepare(mainloop, waitUsec) < 0 || pa_mainloop_poll(mainloop) < 0 ||
            pa_mainloop_dispatch(mainloop) < 0) {
          break;
        }
      }
    }
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(mainloop);
  if (!answered) return std::nullopt;
  // Marked only now, since the two replies fill the name and the list separately.
  for (SoundInputInfo& input : query.inputs) input.isDefault = input.name == query.defaultName;
  return query.inputs;
}

}  // namespace velmora
