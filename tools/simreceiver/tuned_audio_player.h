// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Plays the simulated receiver's audio into a PulseAudio sink through libpulse's asynchronous
// API. The playback stream keeps only a few 10 ms chunks queued and is refilled from its write
// callback, so the frequency last tuned picks the level of the very next samples written and
// reaches the sink within tens of milliseconds; the audio never waits for the tuning side.
//
// Threads: Start and Stop run on the caller's thread; the write callback runs on libpulse's
// mainloop thread and only asks the tuning feed what is heard now (kNotTuned: noise only) and
// reads the clock. Nothing on that path allocates or blocks.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "scenario.h"
#include "tone_synth.h"
#include "tuning_feed.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace simreceiver {

inline constexpr std::int32_t kNotTuned = -1;

class TunedAudioPlayer {
 public:
  using Clock = std::chrono::steady_clock;

  // `scenario` and `tuning` must outlive the player. Scenario time 0 is `start`.
  TunedAudioPlayer(const Scenario& scenario, TuningFeed& tuning, Clock::time_point start);
  ~TunedAudioPlayer();  // stops
  TunedAudioPlayer(const TunedAudioPlayer&) = delete;
  TunedAudioPlayer& operator=(const TunedAudioPlayer&) = delete;

  // Connects to `server` (empty: the one the environment names, PULSE_SERVER; never spawns one)
  // and plays into `sinkName` (empty: the server's default sink). Returns once the stream
  // plays, or false with `error` set after at most `timeoutMs`.
  bool Start(const std::string& server, const std::string& sinkName, std::string& error,
             int timeoutMs = 5000);

  // Disconnects; returns within milliseconds even with the server frozen. Safe to repeat.
  void Stop();

  // How often the sink ran dry (the stream was not refilled in time).
  std::uint64_t Underruns() const noexcept { return m_underruns.load(); }

 private:
  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);
  static void OnUnderflow(pa_stream* stream, void* self);
  void Write(pa_stream* stream, std::size_t bytes) noexcept;

  const Scenario& m_scenario;
  TuningFeed& m_tuning;
  const Clock::time_point m_start;
  ToneSynth m_synth;
  std::atomic<std::uint64_t> m_underruns{0};
  pa_threaded_mainloop* m_mainloop = nullptr;
  pa_context* m_context = nullptr;
  pa_stream* m_stream = nullptr;
};

}  // namespace simreceiver
