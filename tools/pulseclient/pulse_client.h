// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Waiting for a libpulse context or stream on a threaded mainloop to become ready, without
// holding the mainloop lock for long, so a frozen server cannot hold the caller past its bound.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <thread>

namespace simreceiver {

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

}  // namespace simreceiver
