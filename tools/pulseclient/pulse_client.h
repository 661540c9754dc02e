// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The life of a libpulse client on a threaded mainloop, for the test tools (the simulated
// receiver's player and the tests' level recorder): waiting for its context or stream to become
// ready, and closing it. Neither holds the mainloop lock for long, so a frozen server cannot hold
// the caller past its bound. Call them from any thread but the mainloop's own.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <thread>

namespace pulseclient {

// Polls `ready()` and `failed()` under the mainloop lock every 2 ms until one is true or
// `deadline` passes. Returns whether `ready()` came true.
template <typename Ready, typename Failed>
bool WaitForPulse(pa_threaded_mainloop* mainloop, std::chrono::steady_clock::time_point deadline,
                  Ready ready, Failed failed) {
  for (;;) {
    pa_threaded_mainloop_lock(mainloop);
    const bool isReady = ready();
    const bool hasFailed = failed();
    pa_threaded_mainloop_unlock(mainloop);
    if (isReady) return true;
    if (hasFailed || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The same for the two things every client waits for.
inline bool WaitForContextReady(pa_threaded_mainloop* mainloop, pa_context* context,
                                std::chrono::steady_clock::time_point deadline) {
  return WaitForPulse(
      mainloop, deadline, [&] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
      [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); });
}

inline bool WaitForStreamReady(pa_threaded_mainloop* mainloop, pa_stream* stream,
                               std::chrono::steady_clock::time_point deadline) {
  return WaitForPulse(
      mainloop, deadline, [&] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
      [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); });
}

// Ends the client: clears the stream's and the context's callbacks so that none of them runs
// again, disconnects both without waiting for any answer, stops the mainloop's thread and frees
// all three. `stream` and `context` may be null (a start that failed half-way), and so may
// `mainloop`, which makes it a no-op, so it is safe to repeat. Returns within milliseconds even
// with the server frozen: taking the lock waits only for a callback in progress. All three are
// null afterwards.
inline void Close(pa_threaded_mainloop*& mainloop, pa_context*& context, pa_stream*& stream) noexcept {
  if (mainloop == nullptr) return;
  pa_threaded_mainloop_lock(mainloop);
  if (stream != nullptr) {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
  }
  if (context != nullptr) {
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
  }
  pa_threaded_mainloop_unlock(mainloop);
  pa_threaded_mainloop_stop(mainloop);
  pa_threaded_mainloop_free(mainloop);
  mainloop = nullptr;
}

}  // namespace pulseclient
