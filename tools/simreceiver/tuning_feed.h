// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Carries the first dongle's tunings to the audio thread, optionally held back by a fixed
// delay so that a late receiver (or a slow sound path) can be played to the program.
//
// Tune() may be called from any thread (the dongle handler, the unplug handler); callers are
// serialised by a mutex. HeardAt() is called only by the audio thread and is lock-free and
// allocation-free: it applies, in order, every tuning made at least `delay` before `now`.
// At most kCapacity tunings may wait at once (ten a second for up to two seconds of delay
// leaves ample room); a tuning that finds the queue full is dropped.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace simreceiver {

class TuningFeed {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kCapacity = 256;
  static constexpr std::chrono::milliseconds kMaxDelay{2000};

  // `initialKHz` is what is heard before the first tuning.
  TuningFeed(std::int32_t initialKHz, std::chrono::microseconds delay) noexcept;

  void Tune(std::int32_t frequencyKHz, Clock::time_point when);

  // The frequency heard at `now`. Audio thread only.
  std::int32_t HeardAt(Clock::time_point now) noexcept;

 private:
  struct Entry {
    std::int32_t frequencyKHz = 0;
    std::int64_t whenNs = 0;
  };

  const std::chrono::nanoseconds m_delay;
  std::mutex m_producerMutex;
  std::array<Entry, kCapacity> m_entries{};
  std::atomic<std::uint64_t> m_written{0};   // entries published so far
  std::atomic<std::uint64_t> m_consumed{0};  // entries the audio thread has applied
  std::int32_t m_heard;                      // audio thread only
};

}  // namespace simreceiver
