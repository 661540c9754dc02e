// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Records a PulseAudio source in small fragments and notes when the audio first crosses a
// level, for measuring how soon a tuning is heard.
//
// Arm(threshold, wantLoud), then WaitForCrossing returns when the audio first goes above
// `threshold` (wantLoud: one sample is enough) or stays at or below it for a whole 1 kHz tone
// period (!wantLoud): the time of the first such sample (estimated from its fragment's arrival
// and its place in the fragment) and the fragment's arrival. The read callback runs on
// libpulse's thread and neither allocates nor blocks.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

class LevelRecorder {
 public:
  using Clock = std::chrono::steady_clock;

  LevelRecorder() = default;
  ~LevelRecorder();
  LevelRecorder(const LevelRecorder&) = delete;
  LevelRecorder& operator=(const LevelRecorder&) = delete;

  // Records `sourceName` (e.g. "velmora_a.monitor") with fragments of about `fragmentMs`.
  bool Start(const std::string& sourceName, int fragmentMs, std::string& error);
  void Stop();

  void Arm(std::int32_t threshold, bool wantLoud);
  struct Crossing {
    Clock::time_point sample;   // when the first crossing sample was recorded
    Clock::time_point arrival;  // when its fragment reached this process
  };
  // Empty after `timeout` without a crossing.
  std::optional<Crossing> WaitForCrossing(std::chrono::milliseconds timeout);

  std::int32_t LatestPeak() const noexcept { return m_latestPeak.load(); }

 private:
  static void OnRead(pa_stream* stream, std::size_t bytes, void* self);
  void Read(pa_stream* stream) noexcept;

  pa_threaded_mainloop* m_mainloop = nullptr;
  pa_context* m_context = nullptr;
  pa_stream* m_stream = nullptr;
  std::atomic<bool> m_armed{false};
  std::atomic<bool> m_wantLoud{true};
  std::atomic<std::int32_t> m_threshold{0};
  static constexpr std::size_t kQuietRunSamples = 48;  // one period of the 1 kHz tone
  std::atomic<std::int64_t> m_crossingNs{0};
  std::atomic<std::int64_t> m_arrivalNs{0};
  std::size_t m_quietRun = 0;  // only the read callback touches it while armed
  std::atomic<std::int32_t> m_latestPeak{0};
};
