// SPDX-License-Identifier: GPL-3.0-or-later

#include "tuning_feed.h"

namespace simreceiver {

TuningFeed::TuningFeed(std::int32_t initialKHz, std::chrono::microseconds delay) noexcept
    : m_delay(delay), m_heard(initialKHz) {}

void TuningFeed::Tune(std::int32_t frequencyKHz, Clock::time_point when) {
  const std::lock_guard<std::mutex> lock(m_producerMutex);
  const Entry entry{frequencyKHz, when.time_since_epoch().count()};
  std::uint64_t written = m_written.load(std::memory_order_relaxed);
  if (written - m_consumed.load(std::memory_order_acquire) >= kCapacity) {
    // Full (only with a long delay and a flood of tunings): dropped rather than overwrite an
    // entry the audio thread may be reading.
    return;
  }
  m_entries[written % kCapacity] = entry;
  m_written.store(written + 1, std::memory_order_release);
}

std::int32_t TuningFeed::HeardAt(Clock::time_point now) noexcept {
  const std::uint64_t written = m_written.load(std::memory_order_acquire);
  std::uint64_t consumed = m_consumed.load(std::memory_order_relaxed);
  const std::int64_t dueNs = (now - m_delay).time_since_epoch().count();
  while (consumed < written) {
    const Entry& entry = m_entries[consumed % kCapacity];
    if (entry.whenNs > dueNs) break;
    m_heard = entry.frequencyKHz;
    ++consumed;
  }
  m_consumed.store(consumed, std::memory_order_release);
  return m_heard;
}

}  // namespace simreceiver
