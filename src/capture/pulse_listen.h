// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Listening through the computer: the recorded audio, read back from the sample ring, played
// to an output by a libpulse playback stream on the capture's own mainloop.
//
// Before it plays, it looks at the server's outputs, inputs and modules and refuses an output
// that feeds the recorded input (listen_routes.h): that would howl. It keeps the playback at
// most kListenLeadMs behind the newest recorded sample, so what is heard trails the input by
// that, a read of the capture and the output's own buffer.
//
// Everything but Request and Standing runs on the mainloop's thread (or with it locked); the
// capture's read callback is not touched: the playback is fed from its own write callback and
// a timer, which read the ring without waiting.

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "capture/capture_source.h"
#include "capture/listen_routes.h"

namespace velmora {

// How far behind the newest recorded sample the playback begins (and is brought back to after
// a stall), and how much the output is asked to buffer.
inline constexpr int kListenLeadMs = 40;
inline constexpr int kListenBufferMs = 40;

class PulseListen {
 public:
  explicit PulseListen(pa_threaded_mainloop* mainloop) noexcept : m_mainloop(mainloop) {}
  ~PulseListen() { Drop(); }
  PulseListen(const PulseListen&) = delete;
  PulseListen& operator=(const PulseListen&) = delete;

  // With the mainloop locked (from another thread) or on its thread: what the user asked to
  // hear. Begins at once when a recording runs, else with the next one.
  void Request(const ListenRequest& request);
  // The recording of `input` (the server's name of the recorded input) runs on `context`.
  void OnRecording(pa_context* context, const char* input);
  // The recording's connection is about to go: the playback, the server's answers awaited and
  // the timers are dropped. Listening comes back with the next OnRecording.
  void Drop() noexcept;

  ListenStanding Standing() const;

 private:
  static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self) noexcept;
  static void OnModuleInfo(pa_context* context, const pa_module_info* info, int eol, void* self) noexcept;
  static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self) noexcept;
  static void OnSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self) noexcept;
  static void OnStreamState(pa_stream* stream, void* self) noexcept;
  static void OnWrite(pa_stream* stream, std::size_t bytes, void* self) noexcept;
  static void OnFeedTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                          void* self) noexcept;
  static void OnRetryTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                           void* self) noexcept;

  // Asks the server for what the loop check needs.
  void Begin();
  // Every answer is in: refuse, or set the playback going.
  void Decide();
  void OpenPlayback();
  void Feed() noexcept;
  // Not playing for now; looked at again in a second.
  void Fail(ListenState state, const std::string& output);
  void SetState(ListenState state, const std::string& output);
  void CancelLookups() noexcept;
  void DropPlayback() noexcept;
  void FreeTimer(pa_time_event*& timer) noexcept;

  pa_threaded_mainloop* m_mainloop;
  pa_context* m_context = nullptr;  // the recording's, while it runs
  std::string m_input;              // the recorded input's name
  ListenRequest m_request;
  std::uint64_t m_position = 0;  // the next sample to play

  // The server's lists, while they are being read.
  pa_operation* m_lookups[4] = {};
  int m_pendingLookups = 0;
  bool m_lookupFailed = false;
  std::string m_defaultOutput;
  std::string m_defaultInput;
  std::map<std::uint32_t, std::pair<std::string, std::string>> m_modules;  // index: name, arguments
  struct Object {
    bool output = false;
    std::string monitor;
    std::string master;
    std::uint32_t module = PA_INVALID_INDEX;
  };
  std::map<std::string, Object> m_objects;
  std::string m_output;  // the output being played to, once chosen

  pa_stream* m_playback = nullptr;
  pa_time_event* m_feedTimer = nullptr;
  pa_time_event* m_retryTimer = nullptr;

  mutable std::mutex m_standingLock;  // guards m_standing; never taken on the capture's path
  ListenStanding m_standing;
};

}  // namespace velmora
